#pragma once
// Copy, move, rename and delete of one file, built so that nothing is ever lost: a copy is written
// under a hidden name beside its target and appears under its own name only when it is complete
// and on disk; a move across file systems removes the source only after that; nothing is
// replaced without asking; a delete goes to the freedesktop Trash of the file's own volume.
// Errors come back as values with the system's reason. One operation runs at a time per object,
// on any thread; cancel() may be called from another.
#include <QString>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

enum class FileOpStatus { Ok, Failed, Cancelled };

struct FileOpResult {
    FileOpStatus status = FileOpStatus::Ok;
    QString error;  // the reason, for Failed: "what: strerror"
    QString target; // where the file now is (Ok): the target, or the free name chosen
    bool ok() const { return status == FileOpStatus::Ok; }
};

// What to do when the target exists.
enum class Collision { Replace, KeepBoth, Cancel };

class FileOps {
public:
    // Asked (on the thread of the operation) when the target exists; without it, Cancel.
    std::function<Collision(const QString& target)> onCollision;
    // Bytes copied so far of the total, now and then while data is copied.
    std::function<void(std::int64_t done, std::int64_t total)> onProgress;

    FileOpResult copy(const QString& source, const QString& target);
    FileOpResult move(const QString& source, const QString& target);
    // A new name in the same folder or another one on the same file system.
    FileOpResult rename(const QString& source, const QString& target);
    // To the Trash of the file's volume, or removed for good when toTrash is false.
    FileOpResult remove(const QString& path, bool toTrash);

    // Thread-safe; the running operation stops at its next block, removes what it wrote and
    // reports Cancelled. Cleared when the next operation starts.
    void cancel() { cancelled_.store(true); }
    bool cancelRequested() const { return cancelled_.load(); }

private:
    FileOpResult transfer(const QString& source, const QString& target, bool move);
    FileOpResult moveLink(const QString& source, QString& target, bool& replace,
                          const std::function<FileOpResult()>& settleTarget);
    FileOpResult settle(const QString& verb, const QString& source, QString& target, bool& replace);
    FileOpResult copyBytes(int in, int out, std::int64_t total, const QString& source, const QString& target,
                           std::int64_t& done);
    FileOpResult finishCopy(int in, int& out, const struct stat& ist, std::int64_t done, const QString& verb,
                            const QString& source, const QString& target);
    FileOpResult removeMovedSource(const QString& source, const QString& target, std::int64_t size,
                                   const QString& verb);
    std::atomic<bool> cancelled_{false};
};

// The first name "stem (n).ext" beside path that no file has, n from 2.
QString FreeNameFor(const QString& path);

// The Trash folder (holding files/ and info/) that a file at path goes to: the user's own on
// the home volume, $topdir/.Trash-$uid on any other. Empty with error set when there is none.
QString TrashFolderFor(const QString& path, QString* error = nullptr);

} // namespace platform
