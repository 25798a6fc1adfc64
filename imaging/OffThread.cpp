#include "imaging/OffThread.h"

#include "imaging/Crde96.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

namespace imaging {

void RunServingPaint(const std::function<void()>& work)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    // The loop ends early only when the application quits: nothing is wanted from a
    // Ghostscript render any more, and the read ends as soon as it is stopped.
    if (!thread->isFinished())
        EndExternalRenders();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace imaging

namespace imaging {

TReadWorker::TReadWorker(QObject* parent) : QObject(parent) {}

TReadWorker::~TReadWorker()
{
    waiting_.clear();
    if (progress_)
        progress_->cancel.store(true);
    if (thread_.joinable())
        thread_.join();
}

void TReadWorker::start(Work work, Then then, std::shared_ptr<codec::ReadProgress> progress)
{
    dropWaiting();
    Job job{std::move(work), std::move(then), progress ? std::move(progress) : std::make_shared<codec::ReadProgress>()};
    if (running_) {
        progress_->cancel.store(true);
        waiting_.push_back(std::move(job));
    } else {
        launch(std::move(job));
    }
}

void TReadWorker::queue(Work work, Then then)
{
    Job job{std::move(work), std::move(then), std::make_shared<codec::ReadProgress>()};
    if (busy())
        waiting_.push_back(std::move(job));
    else
        launch(std::move(job));
}

void TReadWorker::cancelAll()
{
    dropWaiting();
    if (running_)
        progress_->cancel.store(true);
}

std::pair<std::int64_t, std::int64_t> TReadWorker::progress() const
{
    if (!running_ || !progress_)
        return {0, 0};
    return {progress_->done.load(), progress_->total.load()};
}

void TReadWorker::dropWaiting()
{
    // Never started: they end here, cancelled, in their order, after the caller has returned.
    for (Job& job : waiting_)
        QMetaObject::invokeMethod(
            this, [then = std::move(job.then)] { then(true); }, Qt::QueuedConnection);
    waiting_.clear();
}

void TReadWorker::launch(Job job)
{
    running_ = true;
    runningThen_ = std::move(job.then);
    progress_ = std::move(job.progress);
    thread_ = std::thread([this, work = std::move(job.work), progress = progress_] {
        try {
            work(*progress);
        } catch (...) {
            // Nothing may escape a thread: a read that threw ends as one no longer wanted. Work
            // that must report a failure catches what it can throw itself.
            progress->cancel.store(true);
        }
        const bool cancelled = progress->cancel.load();
        // Queued onto this object: dropped unrun when the worker is gone by then.
        QMetaObject::invokeMethod(
            this, [this, cancelled] { done(cancelled); }, Qt::QueuedConnection);
    });
}

void TReadWorker::done(bool cancelled)
{
    if (thread_.joinable())
        thread_.join(); // its last step was to post this call
    running_ = false;
    progress_.reset();
    Then then = std::move(runningThen_);
    runningThen_ = nullptr;
    if (!waiting_.empty()) {
        Job next = std::move(waiting_.front());
        waiting_.pop_front();
        launch(std::move(next));
    }
    then(cancelled);
}

} // namespace imaging
