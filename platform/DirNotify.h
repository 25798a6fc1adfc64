#pragma once
// Change notification on one folder (not its subfolders): names created, deleted or renamed,
// sizes changed, contents written; attribute-only changes do not fire it. An interface, so that
// the watch can run on inotify (InotifyDirNotify) or on events a test fires (FakeDirNotify).
#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class DirNotify {
public:
    enum class Wait { Fired, Timeout, Failed };
    using Clock = std::chrono::steady_clock;

    virtual ~DirNotify() = default;
    // False when the folder cannot be watched (empty path, missing, not a folder, no access).
    virtual bool open(const QString& folder) = 0;
    // Waits up to ms milliseconds. Fired consumes the changes that fired it; changes that arrive
    // later fire the next wait.
    virtual Wait wait(int ms) = 0;
    // Ready for the next wait; false once the folder has been deleted, moved away or unmounted.
    virtual bool rearm() = 0;
    // Ends a wait in progress at once (as a timeout); safe from any thread while open.
    virtual void interrupt() = 0;
    // The program's own rename of from to to (names as stored): its two events do not fire a
    // wait, other changes still do. Called before the rename; forgetRename when it failed. Safe
    // from any thread.
    virtual void expectRename(const QByteArray& from, const QByteArray& to) = 0;
    virtual void forgetRename(const QByteArray& from, const QByteArray& to) = 0;
    // The time the waits are measured in.
    virtual Clock::time_point now() const { return Clock::now(); }
};

// Makes one notifier per watched folder.
using DirNotifyFactory = std::function<std::unique_ptr<DirNotify>()>;

// The Linux notifier: inotify on the folder, with an eventfd to end a wait early.
class InotifyDirNotify : public DirNotify {
public:
    InotifyDirNotify() = default;
    ~InotifyDirNotify() override;
    InotifyDirNotify(const InotifyDirNotify&) = delete;
    InotifyDirNotify& operator=(const InotifyDirNotify&) = delete;

    static DirNotifyFactory factory();

    bool open(const QString& folder) override;
    Wait wait(int ms) override;
    bool rearm() override { return fd_ >= 0 && !gone_; }
    void interrupt() override;
    void expectRename(const QByteArray& from, const QByteArray& to) override;
    void forgetRename(const QByteArray& from, const QByteArray& to) override;

private:
    void close();
    bool isExpected(std::uint32_t mask, const char* name); // consumes the expectation it matches

    int fd_ = -1;
    int wd_ = -1;
    int wake_ = -1; // eventfd that interrupt() signals
    bool gone_ = false;
    struct Expected {
        std::uint32_t mask;
        std::string name;
    };
    std::mutex expectedLock_;
    std::vector<Expected> expected_;
};

// A notifier driven by a test. Each wait takes the next scripted event: fire() (a change),
// elapse(ms) (the wait times out ms later) or vanish() (the folder is gone). The clock is the
// time of the last event taken, so the watch sees exactly the script, however the threads run.
class FakeDirNotify : public DirNotify {
public:
    // The state the test reads and scripts; shared with every notifier the factory makes.
    struct Script {
        std::mutex m;
        std::condition_variable cv;
        struct Event {
            Wait kind;
            std::chrono::milliseconds at;
        };
        std::deque<Event> events;
        std::chrono::milliseconds scripted{0}; // time of the last event scripted
        std::chrono::milliseconds taken{0};    // time of the last event taken
        bool refuseOpen = false;
        bool gone = false;
        bool waiting = false; // a wait sits with nothing to take
        int opened = 0;
        int lastWaitMs = -1;              // the longest wait the watcher last asked for
        QString folder;                   // the folder last opened
        std::vector<QByteArray> expected; // announced renames, "from>to"

        void fire();
        void elapse(int ms);
        void vanish();
        // True when every scripted event has been taken and the watcher waits for more.
        bool idle();
    };

    explicit FakeDirNotify(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    static DirNotifyFactory factory(const std::shared_ptr<Script>& script);

    bool open(const QString& folder) override;
    Wait wait(int ms) override;
    bool rearm() override;
    void interrupt() override;
    void expectRename(const QByteArray& from, const QByteArray& to) override;
    void forgetRename(const QByteArray& from, const QByteArray& to) override;
    Clock::time_point now() const override;

private:
    std::shared_ptr<Script> script_;
    bool interrupted_ = false; // guarded by the script's lock
};

} // namespace platform
