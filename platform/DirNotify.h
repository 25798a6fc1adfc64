#pragma once
// Change notification on one folder (not its subfolders) through inotify: names created, deleted
// or renamed, sizes changed, contents written. Attribute-only changes do not fire it.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
    // The program's own rename of from to to: its two events do not fire a wait, other changes
    // still do. Called before the rename; forgetRename when it failed. Safe from any thread.
    void expectRename(const QByteArray& from, const QByteArray& to);
    void forgetRename(const QByteArray& from, const QByteArray& to);

private:
    void close();
    int fd_ = -1;
    int wd_ = -1;
    int wake_ = -1; // eventfd that interrupt() signals
    bool gone_ = false;
    bool isExpected(std::uint32_t mask, const char* name); // consumes the expectation it matches

    struct Expected {
        std::uint32_t mask;
        std::string name;
    };
    std::mutex expectedLock_;
    std::vector<Expected> expected_;
};

} // namespace platform
