#pragma once
// A long read off the window's thread: the work runs on a thread of its own while the calling
// thread keeps serving paint, timers and posted calls, but neither user input nor sockets, so
// the window repaints while Ghostscript renders and no click or open request starts another
// load meanwhile.
#include "codec/Codec.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace imaging {

// Runs work to its end and rethrows what it threw. Called on a thread without a running
// application's event loop (the command line, a worker), it simply runs work there.
void RunServingPaint(const std::function<void()>& work);

// Reads for a window that goes on answering input meanwhile, one at a time on a worker: a newer
// read cancels the one running (its reader stops at the next row) and replaces the one waiting.
// Every read started ends in exactly one call of its continuation, on the owner's thread, with
// cancelled set when a newer read or cancelAll superseded it; none runs after the destructor.
class TReadWorker : public QObject {
public:
    using Work = std::function<void(codec::ReadProgress&)>;
    using Then = std::function<void(bool cancelled)>;

    explicit TReadWorker(QObject* parent = nullptr);
    ~TReadWorker() override; // cancels and waits for the running read

    void start(Work work, Then then);
    void cancelAll();
    bool busy() const { return running_ || waiting_.has_value(); }

private:
    struct Job {
        Work work;
        Then then;
    };
    void launch(Job job);
    void done(bool cancelled);
    void dropWaiting();

    bool running_ = false;
    Then runningThen_;
    std::shared_ptr<codec::ReadProgress> progress_;
    std::thread thread_;
    std::optional<Job> waiting_;
};

} // namespace imaging
