#include "browser/DirWatchThread.h"

#include "platform/DirNotify.h"
#include "platform/DirReader.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>

namespace browser {

TDirWatchThread::TDirWatchThread(const QString& folder, std::unique_ptr<platform::DirNotify> notify,
                                 const TDirWatchTiming& timing, QObject* parent)
    : QObject(parent), delayedNotification(timing.delayedNotification), notificationDelay(timing.notificationDelay),
      pollInterval(timing.pollInterval), folder_(folder), notify_(std::move(notify))
{
}

TDirWatchThread::~TDirWatchThread() { Stop(); }

QString TDirWatchThread::WatchPath(const QString& folder)
{
    QString f = folder;
    if (f.size() > 1 && f.endsWith('/'))
        f.chop(1);
    return f;
}

void TDirWatchThread::Start()
{
    if (thread_.joinable())
        return;
    terminate_ = false;
    running_ = true;
    armed_ = notify_ && notify_->open(WatchPath(folder_));
    thread_ = std::thread([this] { run(); });
}

void TDirWatchThread::Stop()
{
    {
        std::lock_guard lock(m_);
        terminate_ = true;
    }
    cv_.notify_all();
    if (!thread_.joinable())
        return;
    if (armed_)
        notify_->interrupt(); // no need to sit out the rest of a poll interval
    {
        // Serve a report that waits for this thread; otherwise the join below would never end.
        std::unique_lock lock(m_);
        for (;;) {
            if (reportWaiting_) {
                lock.unlock();
                serveReport();
                lock.lock();
                continue;
            }
            if (!running_)
                break;
            cv_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    thread_.join();
}

void TDirWatchThread::expectRename(const QString& from, const QString& to)
{
    if (notify_ && armed_)
        notify_->expectRename(platform::EncodeFileName(from), platform::EncodeFileName(to));
}

void TDirWatchThread::forgetRename(const QString& from, const QString& to)
{
    if (notify_ && armed_)
        notify_->forgetRename(platform::EncodeFileName(from), platform::EncodeFileName(to));
}

bool TDirWatchThread::waitUntilReportWaiting(int timeoutMs)
{
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return reportWaiting_; });
}

void TDirWatchThread::serveReport()
{
    {
        std::lock_guard lock(m_);
        if (!reportWaiting_)
            return;
        reportWaiting_ = false;
    }
    if (handler_)
        handler_();
    {
        std::lock_guard lock(m_);
        reportDone_ = true;
    }
    cv_.notify_all();
}

void TDirWatchThread::report()
{
    {
        std::lock_guard lock(m_);
        reportWaiting_ = true;
        reportDone_ = false;
    }
    cv_.notify_all();
    QMetaObject::invokeMethod(
        this, [this] { serveReport(); }, Qt::QueuedConnection);
    std::unique_lock lock(m_);
    // A handler that stops this watcher (from within the report) releases the wait too.
    cv_.wait(lock, [this] { return reportDone_ || terminate_; });
}

void TDirWatchThread::run()
{
    if (armed_) {
        platform::DirNotify& notify = *notify_;
        bool pending = false;
        bool expired = false;
        platform::DirNotify::Clock::time_point start;
        while (!terminate_) {
            const auto w = notify.wait(pollInterval);
            if (!pending && w == platform::DirNotify::Wait::Fired) {
                start = notify.now();
                pending = true;
            }
            if (pending && delayedNotification && notify.now() - start > std::chrono::milliseconds(notificationDelay))
                expired = true;
            if (((pending && !delayedNotification) || expired) && handler_ && !terminate_) {
                ++count_;
                report();
                pending = expired = false;
            }
            if (!notify.rearm())
                break;
        }
    }
    {
        std::lock_guard lock(m_);
        running_ = false;
    }
    cv_.notify_all();
    QMetaObject::invokeMethod(this, &TDirWatchThread::finished, Qt::QueuedConnection);
}

} // namespace browser
