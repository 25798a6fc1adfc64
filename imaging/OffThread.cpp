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
