// The windows' read worker: a load supersedes what runs and waits, a queued read waits behind
// what is there, every read ends in one continuation on the owner's thread (cancelled or not),
// and none runs after the worker is gone.
#include "imaging/OffThread.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

// Holds the first read until opened, as a file that waits; a cancel lets it go too, as a reader
// that stops at its next row.
class Gate {
public:
    void open()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    void wait(const codec::ReadProgress& progress)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!open_ && !progress.cancel.load())
            cv_.wait_for(lock, std::chrono::milliseconds(1));
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

struct Ended {
    bool ran = false;
    bool cancelled = false;
    int order = 0; // 1 for the first continuation
};

} // namespace

class TestOffThread : public QObject {
    Q_OBJECT

private slots:
    // Each case starts read "a" (held at the gate), then does ops: "s" starts (a load), "q"
    // queues, "c" cancels all; then opens the gate. The outcome of each read, "-" for one that
    // never ran, "x" for one cancelled, and the order in which the uncancelled ones ended.
    void supersedeAndQueue_data()
    {
        QTest::addColumn<QString>("ops");
        QTest::addColumn<QString>("expected");
        QTest::newRow("loads supersede") << "sb sc"
                                         << "a:x b:-x c:1";
        QTest::newRow("queued wait behind") << "qb qc"
                                            << "a:1 b:2 c:3";
        QTest::newRow("a load drops the queued") << "qb sc"
                                                 << "a:x b:-x c:1";
        QTest::newRow("queued behind a load") << "sb qc"
                                              << "a:x b:1 c:2";
        QTest::newRow("cancel all") << "qb c"
                                    << "a:x b:-x";
    }
    void supersedeAndQueue()
    {
        QFETCH(QString, ops);
        QFETCH(QString, expected);
        Gate gate; // outlives the worker's thread
        std::map<QString, Ended> ended{{"a", {}}};
        for (const QString& op : ops.split(' '))
            if (op.size() > 1)
                ended[op.mid(1)] = {}; // every entry made here: the worker only writes its own
        imaging::TReadWorker worker;
        int order = 0;
        int pending = 0;
        const auto work = [&](const QString& name, bool held) {
            return [&ended, &gate, name, held](codec::ReadProgress& progress) {
                if (held)
                    gate.wait(progress);
                ended.at(name).ran = true; // read by the owner only after the continuation
            };
        };
        const auto then = [&](const QString& name) {
            ++pending;
            return [&, name](bool cancelled) {
                --pending;
                ended[name].cancelled = cancelled;
                if (!cancelled)
                    ended[name].order = ++order;
            };
        };
        worker.start(work("a", true), then("a"));
        for (const QString& op : ops.split(' ')) {
            const QString name = op.mid(1);
            if (op.startsWith('s'))
                worker.start(work(name, false), then(name));
            else if (op.startsWith('q'))
                worker.queue(work(name, false), then(name));
            else
                worker.cancelAll();
        }
        QVERIFY(worker.busy());
        gate.open();
        QTRY_COMPARE(pending, 0);
        QVERIFY(!worker.busy());
        QStringList got;
        for (const auto& [name, e] : ended) {
            if (e.cancelled)
                got << name + (e.ran ? ":x" : ":-x");
            else
                got << name + ':' + QString::number(e.order);
        }
        QCOMPARE(got.join(' '), expected);
    }

    // A read that throws ends as cancelled; the next one runs as usual.
    void aThrowingReadEndsCancelled()
    {
        imaging::TReadWorker worker;
        std::map<int, bool> cancelled;
        worker.queue([](codec::ReadProgress&) { throw std::runtime_error("no"); }, [&](bool c) { cancelled[1] = c; });
        worker.queue([](codec::ReadProgress&) {}, [&](bool c) { cancelled[2] = c; });
        QTRY_COMPARE(cancelled.size(), size_t(2));
        QVERIFY(cancelled[1]);
        QVERIFY(!cancelled[2]);
    }

    // The worker gone while a read runs: the read is stopped and waited for, and neither its
    // continuation nor that of one waiting ever runs.
    void noContinuationAfterTheWorkerIsGone()
    {
        std::atomic<bool> stopped{false};
        int continuations = 0;
        {
            Gate gate; // never opened: only the cancel lets the read go
            imaging::TReadWorker worker;
            worker.start(
                [&](codec::ReadProgress& progress) {
                    gate.wait(progress);
                    stopped = progress.cancel.load();
                },
                [&](bool) { ++continuations; });
            worker.queue([](codec::ReadProgress&) {}, [&](bool) { ++continuations; });
        }
        QVERIFY(stopped);
        QCoreApplication::processEvents();
        QCOMPARE(continuations, 0);
    }
};

QTEST_GUILESS_MAIN(TestOffThread)
#include "tst_offthread.moc"
