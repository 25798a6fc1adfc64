// A termination signal reaches the event loop as a request to close, not as a sudden end.
#include "platform/TerminationSignals.h"

#include <QtTest>

#include <csignal>

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void sigtermBecomesACallOnTheLoopThread()
    {
        int calls = 0;
        Qt::HANDLE thread = nullptr;
        platform::HandleTerminationSignals([&] {
            ++calls;
            thread = QThread::currentThreadId();
        });
        QCOMPARE(std::raise(SIGTERM), 0);
        QCOMPARE(calls, 0); // nothing runs inside the signal handler
        QTRY_COMPARE(calls, 1);
        QCOMPARE(thread, QThread::currentThreadId());
    }
};

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
