#pragma once
// One read of a folder into file list entries: the entries that pass the list's filters, with
// their type names and sort keys, handed over in sorted batches. TFolderScan does the work on
// the caller's thread; TFolderRead runs it on a worker of its own, so that a folder of 100,000
// files never holds up the window.
#include "browser/FileData.h"
#include "browser/Masks.h"
#include "platform/MimeTypes.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace browser {

// What a read lists and how it sorts, taken from the list when the read begins.
struct TFolderReadSpec {
    QString directory; // ends in "/"
    TMaskList masks;
    TqFileTypes fileTypes = kDefaultFileTypes;
    bool displayDirectory = false;
    bool displayParentDir = false;
    TqColumn sortColumn = clName;
    bool invertSort = false;
};

// Entries of one batch, sorted as the spec asks. Until the list adopts them, each entry's
// iconIndex is a slot of the read's type table, whose slots added since the batch before come
// with the batch.
struct TFolderBatch {
    std::vector<std::unique_ptr<TqFileData>> items;
    std::vector<QString> keys; // the sort key of each item (SortKey of its name)
    std::vector<platform::MimeFacts> newTypes;
    int folderSlot = -1; // the slot of the folders' type, once there is one
};

// The name rows sort by: upper-cased, ASCII without a library call.
QString SortKey(const QString& name);

// Sorts store indices by the column; keyOf and dataOf give an index's key and entry.
void SortEntries(std::vector<int>& order, TqColumn column, bool invert, const std::function<QStringView(int)>& keyOf,
                 const std::function<const TqFileData&(int)>& dataOf);

class TFolderScan {
public:
    explicit TFolderScan(TFolderReadSpec spec);
    const TFolderReadSpec& spec() const { return spec_; }
    void add(const platform::DirEntry& e); // dropped unless it passes the filters
    TFolderBatch take();                   // what was added since the last take, sorted

private:
    int typeSlot(const QString& storedName);
    int newSlot(const platform::MimeFacts& facts);

    TFolderReadSpec spec_;
    TFolderBatch pending_;
    std::vector<platform::MimeFacts> types_;
    size_t typesSent_ = 0;
    int folderSlot_ = -1;
    QHash<QString, int> extensionSlots_;
    QString lastExtension_;
    int lastSlot_ = -1;
};

// A folder of no more names is listed before the call that reads it returns; a bigger one
// always arrives later.
inline constexpr size_t kSmallFolder = 2000;

// How far a worker has read a folder, for a window that waits a little for it: a small folder is
// over in a millisecond or two, and then shown at once as if read on the window's thread.
class TReadProgress {
public:
    void names(size_t count, bool complete);
    void end();
    // Waits until the read has ended, but returns as soon as the folder has shown more than
    // kSmallFolder names. A slow volume (or a busy machine) is waited for a little longer than a
    // local folder ever needs, then no more. True when the read has ended, never for a folder of
    // more than kSmallFolder names.
    bool waitSmall();
    void waitEnded();
    bool ended();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t names_ = 0;
    bool namesComplete_ = false;
    bool ended_ = false;
};

// A TFolderScan on a worker thread. wake is called on the worker after each batch and once
// more when the read has ended; the caller then takes the batches on its own thread.
class TFolderRead {
public:
    // whole: one batch at the end with every entry; else a small first batch, then bigger ones.
    TFolderRead(TFolderReadSpec spec, bool whole, std::function<void()> wake);
    ~TFolderRead(); // cancels the read and waits for the worker

    const TFolderReadSpec& spec() const { return spec_; }
    bool waitSmall() { return progress_.waitSmall(); }
    void waitEnded() { progress_.waitEnded(); }
    std::optional<TFolderBatch> take();
    bool hasReady();
    bool finished(); // ended, and every batch taken

private:
    void run(bool whole);

    const TFolderReadSpec spec_;
    std::function<void()> wake_;
    std::atomic<bool> cancel_{false};
    TReadProgress progress_;
    std::mutex mutex_; // guards ready_
    std::deque<TFolderBatch> ready_;
    std::thread worker_;
};

} // namespace browser
