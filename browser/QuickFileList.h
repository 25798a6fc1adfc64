#pragma once
// The browser pane's file list: a report view (Name, Size, Type, Modified) or a list view over
// TqFileListModel, never one widget item per row, so that 100,000 files stay fast. Events of the
// classic control are signals with the same names.
#include "browser/FileListModel.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <set>

class QItemSelection;
class QLineEdit;
class QTreeView;
class QListView;
class QStackedLayout;
class QAbstractItemView;

namespace platform {
class ProfileFile;
}

namespace browser {

class TThumbnailView;

// vsThumbnail, after the classic four: the folder's pictures as thumbnails (IconsListView).
enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport, vsThumbnail };
enum TIconArrangement { iaTop, iaLeft };
enum TBorderStyle { bsNone, bsSingle };

class TQuickFileList;

// What changed about an item, as the change events tell it.
enum TItemChange { ctText, ctImage, ctState };
inline constexpr unsigned kItemFocused = 0x1;
inline constexpr unsigned kItemSelected = 0x2;

// The item and the change that OnChanging and OnChange describe.
struct TqNMListView {
    int iItem = -1;
    int iSubItem = 0;
    unsigned uNewState = 0; // kItemFocused, kItemSelected: for ctState
    unsigned uOldState = 0;
    TItemChange uChanged = ctState;
    QString newText; // for ctText: the name the item gets
};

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
    // Watches its folder through the notifiers that notify makes; without, it never watches.
    explicit TQuickFileList(QWidget* parent = nullptr);
    explicit TQuickFileList(platform::DirNotifyFactory notify, QWidget* parent = nullptr);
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
    bool ReadInBackground() const { return model_->ReadInBackground(); }
    void setReadInBackground(bool on) { model_->setReadInBackground(on); }
    void FinishRead() { model_->FinishRead(); }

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
    // The selection as the last read found it, before it removed the rows: the folder, the row
    // and its name on disk (row -1 when none was selected). The list itself restores nothing; a
    // window that wants the place kept after a re-read takes it from here.
    struct TSelectionBefore {
        QString directory;
        int row = -1;
        QString storedName;
    };
    const TSelectionBefore& SelectionBeforeRead() const { return selectionBefore_; }
    int FindItem(const QString& name) const { return model_->FindItem(name); }
    // The row's text and name only (after a rename made elsewhere); raises OnChange.
    void RenameItem(int index, const QString& newName);
    bool IsEditing() const;
    // Opens the name editor on the row (F2 and a click on the selected name do it too) unless
    // ReadOnly; false when it cannot. A name committed there renames the entry on disk: OnChanging
    // may refuse it, OnChange follows the rename, OnRenameError tells why it failed (the editor
    // then opens again on the typed name).
    bool EditItem(int index);

    int columnWidth(TqColumn c) const;
    void setColumnWidth(TqColumn c, int width);
    void LoadColumnWidths(const platform::ProfileFile& store, const QString& section);
    bool SaveColumnWidths(platform::ProfileFile& store, const QString& section) const;

    // Set by a right-button press; cleared by a key, a left or middle press and after each
    // OnItemIndexChange. The main window tells right-button selections by it.
    bool RightButtonFlag() const { return rightButton_; }

    QAbstractItemView* currentView() const;
    TThumbnailView* thumbnailView() const { return thumbs_; }

signals:
    void OnItemIndexChange(int newItemIndex);
    // Before an item's text (a name committed in the editor) or state (selection, focus)
    // changes; AllowChange false keeps it as it is. Not raised by RenameItem, which follows a
    // rename already made.
    void OnChanging(const browser::TqNMListView& pnmv, browser::TItemChange Change, bool& AllowChange);
    void OnChange(const browser::TqNMListView& pnmv, browser::TItemChange Change); // after it
    void OnRenameError(int index, const QString& newName, const QString& message);
    void OnSort(browser::TqColumn column);
    void OnDirWatchBeforeUpdate(bool& Allow);
    void OnDirWatchAfterUpdate();
    void OnClick();
    void OnDblClick();
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    // The menu key or Shift+F10: the list's pop-up menu is asked for at pos (viewport coordinates,
    // at the focused row).
    void OnContextMenuKey(const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TqIconOptions;
    friend class TNameDelegate;
    friend class TqSelectionModel;
    bool asksChanging() const;
    bool allowSelection(const std::set<int>& before, const std::set<int>& after);
    bool allowFocus(int from, int to);
    void applyListLayout();
    void headerClicked(int column);
    void selectionChanged();
    void reportStates(const QItemSelection& selected, const QItemSelection& deselected);
    void reportFocus(const QModelIndex& current, const QModelIndex& previous);
    void applyEditTriggers();
    bool openEditor(int index, const QString& text);
    void cancelEdit();
    void editCommitted(int row, const QString& text); // from the editor, while it closes
    void finishEdit();                                // after it has closed
    void commitRename(const QString& storedName, const QString& text);
    void watchAsked(bool& allow);
    void holdPlace();
    void restorePlace();
    std::array<QAbstractItemView*, 3> views() const;

    TqFileListModel* model_;
    QTreeView* report_;
    QListView* list_;
    TThumbnailView* thumbs_;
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
    TSelectionBefore selectionBefore_;
    QString rowsDirectory_; // the folder the rows were read from

    QPointer<QLineEdit> editor_;
    std::optional<QString> editorText_; // the text a reopened editor starts with
    struct Commit {
        QString storedName, text;
    };
    std::optional<Commit> commit_;
    bool deferredWatch_ = false; // a watch re-read waits for the editor to close
    // While a batch of rows arrives: the row kept where it was in the view, and its place.
    bool arriving_ = false;
    QPersistentModelIndex anchor_;
    int anchorY_ = 0;
};

} // namespace browser
