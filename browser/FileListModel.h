#pragma once
// The file list's contents and behaviour without a window: the folder read into the entry store,
// the mask list and attribute filter, the sort order, the column titles with their sort sign and
// the directory watch. TQuickFileList shows it; zorvex-cli and the tests drive it directly.
#include "browser/DirWatchThread.h"
#include "browser/FileData.h"
#include "browser/FolderScan.h"
#include "browser/Masks.h"
#include "browser/ObjList.h"
#include "platform/DirNotify.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <vector>

namespace browser {

// The outcome of renaming an entry on disk.
struct TRenameResult {
    bool ok = false;
    int row = -1;  // the row that shows the entry, -1 when none does
    QString error; // why it failed, in words for the user
};

class TqFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Without a notifier the list never watches its folder (a one-off listing).
    explicit TqFileListModel(QObject* parent = nullptr);
    TqFileListModel(platform::DirNotifyFactory notify, QObject* parent = nullptr);
    ~TqFileListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override; // names are editable, ".." is not
    // Rows dragged out of the list carry their files as text/uri-list. Only copies and links are
    // offered: a move by the receiver would leave the list's rows behind.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }

    // The shown folder; ends in "/" unless empty. Setting the same folder again does nothing.
    QString Directory() const { return directory_; }
    void setDirectory(const QString& folder);
    // Dropped while a read on the window's thread is running; during a read in the background it
    // reads once more when that read ends, so that no change seen meanwhile is lost.
    void Refresh();

    QString Mask() const;              // the mask list joined with ";"
    void setMask(const QString& text); // re-reads even when unchanged
    TqColumn SortColumn() const { return sortColumn_; }
    void setSortColumn(TqColumn column); // sorts at once
    bool InvertSort() const { return invertSort_; }
    void setInvertSort(bool on) { invertSort_ = on; } // takes effect at the next sort
    bool DrawSortSign() const { return drawSortSign_; }
    void setDrawSortSign(bool on);
    bool DisplayDirectory() const { return displayDirectory_; }
    void setDisplayDirectory(bool on);
    bool DisplayParentDir() const { return displayParentDir_; }
    void setDisplayParentDir(bool on);
    TqFileTypes FileTypes() const { return fileTypes_; }
    void setFileTypes(TqFileTypes types) { fileTypes_ = types; } // takes effect at the next read
    bool DirWatchEnable() const { return dirWatchEnable_; }
    void setDirWatchEnable(bool on);
    // The timing of the watchers started from now on.
    void setWatchTiming(const TDirWatchTiming& timing) { watchTiming_ = timing; }
    bool YieldDuringRead() const { return yieldDuringRead_; }
    void setYieldDuringRead(bool on) { yieldDuringRead_ = on; }
    // Reads on a worker: a small folder is still listed before setDirectory returns, a big one
    // arrives in sorted batches (rowsAboutToArrive, rowsArrived) while the window goes on. A re-read
    // of the folder shown keeps the old rows until the new ones are complete.
    bool ReadInBackground() const { return readInBackground_; }
    void setReadInBackground(bool on) { readInBackground_ = on; }
    // Waits for a read in the background to end and takes all its rows; for callers that need
    // the complete list.
    void FinishRead();

    int ItemCount() const { return static_cast<int>(rows_.size()); }
    int EntryCount() const { return store_.Count(); }
    TqFileData* FileData(int row) const;
    QString StoredPath(int row) const; // Directory + the stored name, "" for no row
    int FindItem(const QString& name) const;
    void RenameItem(int row, const QString& newName);     // the row only; the disk is not touched
    int RowOfStoredName(const QString& storedName) const; // exact, -1 when no row has it
    // Renames the entry of Directory named storedName to newName on disk, never over an existing
    // entry, then its row in place (not re-read, not re-sorted). The list's own watch does not
    // re-read for it.
    TRenameResult RenameFile(const QString& storedName, const QString& newName);
    // Why newName cannot name an entry of a folder, or "" when it can.
    static QString NameProblem(const QString& newName);
    void WatchUpdate();           // what a watch report does: OnDirWatchBeforeUpdate, then maybe a re-read
    void ColumnClick(int column); // a column-title click: toggles or moves the sort, then OnSort
    QString ColumnTitle(int column) const;

    bool isReading() const { return busy_; }
    bool isFilling() const { return filling_; }  // rows of a read in the background are arriving
    int readCount() const { return readCount_; } // completed reads, for diagnostics
    TDirWatchThread* watcher() const { return watcher_; }

    // Icons used when the theme has none for a type.
    void setFallbackIcons(const QIcon& file, const QIcon& folder);
    QIcon iconAt(int iconIndex) const;

    static constexpr int kStoredNameRole = Qt::UserRole + 1;

signals:
    void OnSort(browser::TqColumn column);
    void OnDirWatchBeforeUpdate(bool& Allow);
    void OnDirWatchAfterUpdate();
    void readStarted();          // a read begins: rows removed, busy
    void readFinished();         // rows in place and sorted
    void busyChanged(bool busy); // a read in the background begins or ends
    // Around the merge of a batch of a read in the background: rows keep their identity (the
    // persistent indexes follow them), their indexes change.
    void rowsAboutToArrive();
    void rowsArrived();

private:
    void dropRows(); // readStarted, then no rows
    TFolderReadSpec readSpec() const;
    void readFolder(TFolderScan& scan);
    void startBackgroundRead();
    void scheduleTake();
    void takeBatches(bool all);
    void finishBackgroundRead();
    std::vector<int> adopt(TFolderBatch& batch, const TFolderReadSpec& spec); // -> the new store indexes, sorted
    void mergeRows(std::vector<int> incoming);
    int iconIndexFor(const QString& iconName, const QString& genericName, bool folder);
    void sortRows(std::vector<int>& rows) const;
    void resort();
    void stopWatcher();

    QString directory_;
    TMaskList masks_;
    TqColumn sortColumn_ = clName;
    bool invertSort_ = false;
    bool drawSortSign_ = true;
    bool displayDirectory_ = false;
    bool displayParentDir_ = false;
    TqFileTypes fileTypes_ = kDefaultFileTypes;
    bool dirWatchEnable_ = true;
    bool yieldDuringRead_ = true;
    bool readInBackground_ = false;

    TObjList<TqFileData> store_;
    std::vector<int> rows_;         // row -> store index
    std::vector<QString> sortKeys_; // store index -> SortKey of the name
    TRowTexts texts_;
    bool busy_ = false;
    int readCount_ = 0;
    unsigned generation_ = 0; // bumped by every change that makes a running read stale

    std::unique_ptr<TFolderRead> read_; // the read in the background
    unsigned readId_ = 0;               // tells the wakes of a cancelled read from the running one's
    unsigned readGeneration_ = 0;       // the generation the running read lists
    unsigned shownGeneration_ = ~0u;    // the generation the rows were read for
    bool filling_ = false;
    bool readWhole_ = false;
    bool rereadPending_ = false;
    bool takeScheduled_ = false;
    std::vector<int> readTypeIcons_; // type slot of the running read -> icon index
    QHash<QString, int> iconIndex_;  // theme icon name -> index, kept across reads
    struct IconSlot {
        QString name, generic;
        bool folder = false;
    };
    std::vector<IconSlot> icons_;
    mutable std::vector<QIcon> iconCache_;
    QIcon fallbackFile_, fallbackFolder_;

    platform::DirNotifyFactory notifyFactory_;
    TDirWatchTiming watchTiming_;
    QPointer<TDirWatchThread> watcher_;
};

} // namespace browser
