#pragma once
// Change notification on one folder (not its subfolders) through inotify: names created, deleted
// or renamed, sizes changed, contents written. Attribute-only changes do not fire it.
#include <QString>

namespace platform {

class DirNotify {
public:
    enum class Wait { Fired, Timeout, Failed };

    DirNotify() = default;
    ~DirNotify();
    DirNotify(const DirNotify&) = delete;
    DirNotify& operator=(const DirNotify&) = delete;

    // False when the folder cannot be watched (empty path, missing, not a folder, no access).
    bool open(const QString& folder);
    // Waits up to ms milliseconds. Fired consumes the changes that fired it; changes that arrive
    // later fire the next wait.
    Wait wait(int ms);
    // Ready for the next wait; false once the folder has been deleted, moved away or unmounted.
    bool rearm() const { return fd_ >= 0 && !gone_; }
    // Ends a wait in progress at once (as a timeout); safe from any thread while open.
    void interrupt();

private:
    void close();
    int fd_ = -1;
    int wd_ = -1;
    int wake_ = -1; // eventfd that interrupt() signals
    bool gone_ = false;
};

} // namespace platform
