#pragma once
// Watches one folder (not its subfolders) on a worker thread and reports a burst of changes once,
// when its first change is more than the notification delay old. The report runs on the thread
// that owns this object (the user-interface thread) while the watcher waits for it. Changes and
// the time come from the notifier it is given (inotify, or a script in tests).
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>

namespace platform {
class DirNotify;
}

namespace browser {

// The watch's timing, injectable so that tests can drive it.
struct TDirWatchTiming {
    bool delayedNotification = true;
    int notificationDelay = 1000; // ms
    int pollInterval = 300;       // ms, the longest single wait
};

class TDirWatchThread : public QObject {
    Q_OBJECT
public:
    // Watches through notify (none: the thread ends at once, as for a folder it cannot watch).
    TDirWatchThread(const QString& folder, std::unique_ptr<platform::DirNotify> notify,
                    const TDirWatchTiming& timing = {}, QObject* parent = nullptr);
    ~TDirWatchThread() override; // stops and waits, serving a report that is waiting

    void setHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // The notification is armed before Start returns, so no change after it is missed.
    void Start();
    // Tells the thread to stop and waits for it to end; a report waiting to run is run first.
    void Stop();

    // The list's own rename in the watched folder, announced before it is made (forgotten when it
    // failed), is no change to report; other changes meanwhile still are.
    void expectRename(const QString& from, const QString& to);
    void forgetRename(const QString& from, const QString& to);

    QString folder() const { return folder_; }
    bool delayedNotification = true;
    int notificationDelay = 1000; // ms
    int pollInterval = 300;       // ms, the longest single wait
    int notificationCount() const { return count_.load(); }
    bool isRunning() const { return running_.load(); }

    // Blocks until a report waits for the owner's thread, or the timeout passes (diagnostics and
    // tests: it lets a caller create the stop-while-reporting case on purpose).
    bool waitUntilReportWaiting(int timeoutMs);

    // The folder as watched: without its trailing "/", except for the root "/".
    static QString WatchPath(const QString& folder);

signals:
    void finished(); // the thread has ended (stopped, or the folder could not be watched)

private:
    void run();
    void report();      // on the watcher: hand the report to the owner's thread and wait
    void serveReport(); // on the owner's thread: run a waiting report

    QString folder_;
    std::function<void()> handler_;
    std::unique_ptr<platform::DirNotify> notify_;
    bool armed_ = false;
    std::thread thread_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> count_{0};

    std::mutex m_;
    std::condition_variable cv_;
    bool reportWaiting_ = false; // guarded by m_
    bool reportDone_ = false;    // guarded by m_
};

} // namespace browser
