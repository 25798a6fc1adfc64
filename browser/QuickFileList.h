#pragma once
// The browser pane's file list: a report view (Name, Size, Type, Modified) or a list view over
// TqFileListModel, never one widget item per row, so that 100,000 files stay fast. Events of the
// classic control are signals with the same names.
#include "browser/FileListModel.h"

#include <QWidget>

class QTreeView;
class QListView;
class QStackedLayout;
class QAbstractItemView;

namespace platform {
class ProfileFile;
}

namespace browser {

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TIconArrangement { iaTop, iaLeft };
enum TBorderStyle { bsNone, bsSingle };

class TQuickFileList;

// How the two icon styles lay out their items; always belongs to one list.
class TqIconOptions {
public:
    explicit TqIconOptions(TQuickFileList* owner); // throws std::invalid_argument without one
    TIconArrangement Arrangement() const { return arrangement_; }
    void setArrangement(TIconArrangement a);
    bool AutoArrange() const { return autoArrange_; }
    void setAutoArrange(bool on);
    bool WrapText() const { return wrapText_; }
    void setWrapText(bool on);

private:
    TQuickFileList* owner_;
    TIconArrangement arrangement_ = iaTop;
    bool autoArrange_ = false;
    bool wrapText_ = true;
};

class TQuickFileList : public QWidget {
    Q_OBJECT
public:
    explicit TQuickFileList(QWidget* parent = nullptr);
    ~TQuickFileList() override;

    TqFileListModel* model() const { return model_; }

    // The model's properties, as the main window uses them.
    QString Directory() const { return model_->Directory(); }
    void setDirectory(const QString& folder) { model_->setDirectory(folder); }
    void Refresh() { model_->Refresh(); }
    QString Mask() const { return model_->Mask(); }
    void setMask(const QString& text) { model_->setMask(text); }
    TqColumn SortColumn() const { return model_->SortColumn(); }
    void setSortColumn(TqColumn c) { model_->setSortColumn(c); }
    bool InvertSort() const { return model_->InvertSort(); }
    void setInvertSort(bool on) { model_->setInvertSort(on); }
    bool DrawSortSign() const { return model_->DrawSortSign(); }
    void setDrawSortSign(bool on) { model_->setDrawSortSign(on); }
    bool DisplayDirectory() const { return model_->DisplayDirectory(); }
    void setDisplayDirectory(bool on) { model_->setDisplayDirectory(on); }
    bool DisplayParentDir() const { return model_->DisplayParentDir(); }
    void setDisplayParentDir(bool on) { model_->setDisplayParentDir(on); }
    TqFileTypes FileTypes() const { return model_->FileTypes(); }
    void setFileTypes(TqFileTypes t) { model_->setFileTypes(t); }
    bool DirWatchEnable() const { return model_->DirWatchEnable(); }
    void setDirWatchEnable(bool on) { model_->setDirWatchEnable(on); }
    bool YieldDuringRead() const { return model_->YieldDuringRead(); }
    void setYieldDuringRead(bool on) { model_->setYieldDuringRead(on); }

    // The step after the window's layout has been applied: shows (reads and watches) the
    // process's current directory.
    void Loaded();

    TViewStyle ViewStyle() const { return viewStyle_; }
    void setViewStyle(TViewStyle style);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    bool HideSelection() const { return hideSelection_; }
    void setHideSelection(bool on);
    bool MultiSelect() const { return multiSelect_; }
    void setMultiSelect(bool on);
    bool ShowColumnHeaders() const { return showColumnHeaders_; }
    void setShowColumnHeaders(bool on);
    bool ColumnClick() const { return columnClick_; } // titles sort when clicked
    void setColumnClick(bool on);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    TqIconOptions& IconOptions() { return iconOptions_; }

    int ItemIndex() const;
    void SelectItem(int index);
    void EnsureVisible(int index);
    int ItemCount() const { return model_->ItemCount(); }
    int EntryCount() const { return model_->EntryCount(); }
    TqFileData* FileData(int index) const { return model_->FileData(index); }
    QString SelectedName() const;       // the entry (display) name
    QString SelectedStoredName() const; // the name on disk
    QString SelectedPath() const;       // Directory + the name on disk
    int FindItem(const QString& name) const { return model_->FindItem(name); }
    void RenameItem(int index, const QString& newName) { model_->RenameItem(index, newName); }
    bool IsEditing() const;

    int columnWidth(TqColumn c) const;
    void setColumnWidth(TqColumn c, int width);
    void LoadColumnWidths(const platform::ProfileFile& store, const QString& section);
    bool SaveColumnWidths(platform::ProfileFile& store, const QString& section) const;

    // Set by a right-button press; cleared by a key, a left or middle press and after each
    // OnItemIndexChange. The main window tells right-button selections by it.
    bool RightButtonFlag() const { return rightButton_; }

    QAbstractItemView* currentView() const;

signals:
    void OnItemIndexChange(int newItemIndex);
    void OnSort(browser::TqColumn column);
    void OnDirWatchBeforeUpdate(bool& Allow);
    void OnDirWatchAfterUpdate();
    void OnClick();
    void OnDblClick();
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TqIconOptions;
    void applyListLayout();
    void headerClicked(int column);
    void selectionChanged();
    void applyEditTriggers();

    TqFileListModel* model_;
    QTreeView* report_;
    QListView* list_;
    QStackedLayout* stack_;
    TViewStyle viewStyle_ = vsReport;
    bool readOnly_ = true;
    bool hideSelection_ = false;
    bool multiSelect_ = false;
    bool showColumnHeaders_ = true;
    bool columnClick_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    TqIconOptions iconOptions_{this};
    bool rightButton_ = false;
    bool leftPressed_ = false;
    int lastReported_ = -1;
};

} // namespace browser
