#include "platform/DirNotify.h"

#include "platform/DirReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE;
constexpr uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
} // namespace

InotifyDirNotify::~InotifyDirNotify() { close(); }

DirNotifyFactory InotifyDirNotify::factory()
{
    return [] { return std::make_unique<InotifyDirNotify>(); };
}

void InotifyDirNotify::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (wake_ >= 0)
        ::close(wake_);
    fd_ = wd_ = wake_ = -1;
}

bool InotifyDirNotify::open(const QString& folder)
{
    close();
    gone_ = false;
    if (folder.isEmpty())
        return false;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return false;
    wd_ = inotify_add_watch(fd_, EncodeFileName(folder).constData(),
                            kChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wd_ < 0 || wake_ < 0) {
        close();
        return false;
    }
    return true;
}

void InotifyDirNotify::interrupt()
{
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
}

void InotifyDirNotify::expectRename(const QByteArray& from, const QByteArray& to)
{
    std::lock_guard lock(expectedLock_);
    expected_.push_back({IN_MOVED_FROM, from.toStdString()});
    expected_.push_back({IN_MOVED_TO, to.toStdString()});
}

void InotifyDirNotify::forgetRename(const QByteArray& from, const QByteArray& to)
{
    std::lock_guard lock(expectedLock_);
    for (const Expected& e : {Expected{IN_MOVED_FROM, from.toStdString()}, Expected{IN_MOVED_TO, to.toStdString()}}) {
        auto it = std::find_if(expected_.begin(), expected_.end(),
                               [&](const Expected& x) { return x.mask == e.mask && x.name == e.name; });
        if (it != expected_.end())
            expected_.erase(it);
    }
}

bool InotifyDirNotify::isExpected(std::uint32_t mask, const char* name)
{
    std::lock_guard lock(expectedLock_);
    auto it = std::find_if(expected_.begin(), expected_.end(),
                           [&](const Expected& x) { return (mask & x.mask) && x.name == name; });
    if (it == expected_.end())
        return false;
    expected_.erase(it);
    return true;
}

DirNotify::Wait InotifyDirNotify::wait(int ms)
{
    if (fd_ < 0 || gone_)
        return Wait::Failed;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int r = ::poll(p, 2, ms);
    if (r == 0)
        return Wait::Timeout;
    if (r < 0)
        return errno == EINTR ? Wait::Timeout : Wait::Failed;
    if (p[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        if (!(p[0].revents & POLLIN))
            return Wait::Timeout;
    }

    bool changed = false;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            if (ev->mask & kSelf)
                gone_ = true;
            if ((ev->mask & (kChanges | IN_Q_OVERFLOW)) && !(ev->len > 0 && isExpected(ev->mask, ev->name)))
                changed = true;
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
    }
    if (changed)
        return Wait::Fired;
    return gone_ ? Wait::Failed : Wait::Timeout;
}

// -- the scripted notifier --

void FakeDirNotify::Script::fire()
{
    {
        std::lock_guard lock(m);
        events.push_back({Wait::Fired, scripted});
    }
    cv.notify_all();
}

void FakeDirNotify::Script::elapse(int ms)
{
    {
        std::lock_guard lock(m);
        scripted += std::chrono::milliseconds(ms);
        events.push_back({Wait::Timeout, scripted});
    }
    cv.notify_all();
}

void FakeDirNotify::Script::vanish()
{
    {
        std::lock_guard lock(m);
        events.push_back({Wait::Failed, scripted});
    }
    cv.notify_all();
}

bool FakeDirNotify::Script::idle()
{
    std::lock_guard lock(m);
    return events.empty() && waiting;
}

DirNotifyFactory FakeDirNotify::factory(const std::shared_ptr<Script>& script)
{
    return [script] { return std::make_unique<FakeDirNotify>(script); };
}

bool FakeDirNotify::open(const QString& folder)
{
    std::lock_guard lock(script_->m);
    script_->folder = folder;
    if (script_->refuseOpen || folder.isEmpty())
        return false;
    ++script_->opened;
    script_->gone = false;
    return true;
}

DirNotify::Wait FakeDirNotify::wait(int ms)
{
    std::unique_lock lock(script_->m);
    script_->lastWaitMs = ms;
    if (script_->gone)
        return Wait::Failed;
    script_->waiting = true;
    script_->cv.notify_all();
    script_->cv.wait(lock, [this] { return interrupted_ || !script_->events.empty(); });
    script_->waiting = false;
    if (interrupted_) {
        interrupted_ = false;
        return Wait::Timeout;
    }
    const Script::Event e = script_->events.front();
    script_->events.pop_front();
    script_->taken = e.at;
    if (e.kind == Wait::Failed)
        script_->gone = true;
    return e.kind;
}

bool FakeDirNotify::rearm()
{
    std::lock_guard lock(script_->m);
    return !script_->gone;
}

void FakeDirNotify::interrupt()
{
    {
        std::lock_guard lock(script_->m);
        interrupted_ = true;
    }
    script_->cv.notify_all();
}

void FakeDirNotify::expectRename(const QByteArray& from, const QByteArray& to)
{
    std::lock_guard lock(script_->m);
    script_->expected.push_back(from + '>' + to);
}

void FakeDirNotify::forgetRename(const QByteArray& from, const QByteArray& to)
{
    std::lock_guard lock(script_->m);
    std::erase(script_->expected, from + '>' + to);
}

DirNotify::Clock::time_point FakeDirNotify::now() const
{
    std::lock_guard lock(script_->m);
    return Clock::time_point() + script_->taken;
}

} // namespace platform
