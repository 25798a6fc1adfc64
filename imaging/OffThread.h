#pragma once
// Long reads off the window's thread. RunServingPaint waits for one while the calling thread keeps
// serving paint, timers and posted calls, but neither user input nor sockets (for the few callers
// that need the picture at once). TReadWorker runs them while the window answers input, and hands
// each back to the window's thread when it is done.
#include "codec/Codec.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <thread>

namespace imaging {

// Runs work to its end and rethrows what it threw. Called on a thread without a running
// application's event loop (the command line, a worker), it simply runs work there.
void RunServingPaint(const std::function<void()>& work);

// Reads for a window that goes on answering input meanwhile, one at a time on a worker. A load
// (start) supersedes: it cancels the read running (its reader stops at the next row) and ends
// every waiting one, so stepping through fifty big files decodes at most the one running and the
// latest. A read that must not be lost (queue) waits behind what is there instead. Every read
// started ends in exactly one call of its continuation, on the owner's thread, with cancelled set
// when a newer load or cancelAll superseded it; none runs after the destructor. The main window
// and the full-screen window both read through one of these.
class TReadWorker : public QObject {
public:
    using Work = std::function<void(codec::ReadProgress&)>;
    using Then = std::function<void(bool cancelled)>;

    explicit TReadWorker(QObject* parent = nullptr);
    ~TReadWorker() override; // cancels and waits for the running read

    // progress, when given, is the counter the read reports to (a decode ahead that is already
    // running keeps its own); a cancel then reaches it too.
    void start(Work work, Then then, std::shared_ptr<codec::ReadProgress> progress = {});
    void queue(Work work, Then then);
    void cancelAll();
    bool busy() const { return running_ || !waiting_.empty(); }
    // The running read's rows done and total; total 0 when its reader cannot tell.
    std::pair<std::int64_t, std::int64_t> progress() const;

private:
    struct Job {
        Work work;
        Then then;
        std::shared_ptr<codec::ReadProgress> progress;
    };
    void launch(Job job);
    void done(bool cancelled);
    void dropWaiting();

    bool running_ = false;
    Then runningThen_;
    std::shared_ptr<codec::ReadProgress> progress_;
    std::thread thread_;
    std::deque<Job> waiting_;
};

} // namespace imaging
