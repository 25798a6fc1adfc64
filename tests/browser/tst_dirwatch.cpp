// The directory watch. Its timing (one report per burst, after the delay) runs on a scripted
// notifier, so no test waits for the clock; inotify itself is checked on real folders: which
// changes fire, the program's own renames, the end when a folder cannot be watched or goes, and
// one real file reported through the list.
#include "browser/DirWatchThread.h"
#include "browser/FileListModel.h"
#include "platform/DirNotify.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>

using namespace browser;
using platform::DirNotify;
using platform::FakeDirNotify;
using platform::InotifyDirNotify;

Q_DECLARE_METATYPE(DirNotify::Wait)

namespace {
void touch(const QString& path, const QByteArray& data = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(data);
}

// A file list on a real folder whose watch runs on a script: 0 fires a change, n > 0 lets a
// wait time out n ms later.
struct Scripted {
    std::shared_ptr<FakeDirNotify::Script> script = std::make_shared<FakeDirNotify::Script>();
    TqFileListModel list{FakeDirNotify::factory(script)};
    explicit Scripted(const QString& folder, const TDirWatchTiming& timing = {})
    {
        list.setWatchTiming(timing);
        list.setYieldDuringRead(false);
        list.setDirectory(folder);
    }
    void play(const QList<int>& steps)
    {
        for (int s : steps)
            s == 0 ? script->fire() : script->elapse(s);
    }
};
} // namespace

class TestDirWatch : public QObject {
    Q_OBJECT
private slots:
    void watchPath_data();
    void watchPath();
    void reportsAfterTheDelay_data();
    void reportsAfterTheDelay();
    void burstIsReadOnce();
    void changeDuringReportIsSeenNext();
    void stopServesWaitingReport();
    void vetoedUpdateDoesNotRead();
    void handlerMayStopItsWatcher();
    void scriptedFolderGoneEndsThread();

    void inotifyChanges_data();
    void inotifyChanges();
    void inotifyOwnRenameIsQuiet();
    void realFileIsReported();
    void stopDoesNotSitOutThePoll();
    void unwatchableFolderEndsThread();
    void deletedFolderEndsThread();
};

void TestDirWatch::watchPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("watched");
    QTest::newRow("root keeps its slash") << "/"
                                          << "/";
    QTest::newRow("trailing slash removed") << "/tmp/pics/"
                                            << "/tmp/pics";
    QTest::newRow("no trailing slash") << "/tmp/pics"
                                       << "/tmp/pics";
}

void TestDirWatch::watchPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, watched);
    QCOMPARE(TDirWatchThread::WatchPath(folder), watched);
}

void TestDirWatch::reportsAfterTheDelay_data()
{
    QTest::addColumn<QList<int>>("steps"); // 0: a change; n: a wait ends n ms later
    QTest::addColumn<bool>("delayed");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("reports");
    QTest::newRow("900 ms after the change: not yet") << QList<int>{0, 300, 300, 300} << true << 1000 << 0;
    QTest::newRow("exactly the delay: not yet") << QList<int>{0, 300, 300, 300, 100} << true << 1000 << 0;
    QTest::newRow("past the delay: once") << QList<int>{0, 300, 300, 300, 300} << true << 1000 << 1;
    QTest::newRow("quiet afterwards: still once")
        << QList<int>{0, 300, 300, 300, 300, 300, 300, 300, 300} << true << 1000 << 1;
    QTest::newRow("nothing changed") << QList<int>{300, 300, 300, 300, 300} << true << 1000 << 0;
    QTest::newRow("two bursts") << QList<int>{0, 1200, 300, 0, 1200} << true << 1000 << 2;
    QTest::newRow("without delay: at once") << QList<int>{0} << false << 1000 << 1;
    QTest::newRow("a shorter delay") << QList<int>{0, 60} << true << 50 << 1;
}

void TestDirWatch::reportsAfterTheDelay()
{
    QFETCH(QList<int>, steps);
    QFETCH(bool, delayed);
    QFETCH(int, delay);
    QFETCH(int, reports);
    QTemporaryDir dir;
    TDirWatchTiming timing;
    timing.delayedNotification = delayed;
    timing.notificationDelay = delay;
    Scripted w(dir.path(), timing);
    QVERIFY(w.list.watcher() && w.list.watcher()->isRunning());
    QCOMPARE(w.script->folder, dir.path());
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    w.play(steps);
    QTRY_VERIFY(w.script->idle()); // every step taken, and any report served
    QCOMPARE(after.count(), reports);
    QCOMPARE(w.list.watcher()->notificationCount(), reports);
    QCOMPARE(w.script->lastWaitMs, 300); // the poll interval
}

void TestDirWatch::burstIsReadOnce()
{
    // 100 files copied within half a second: one re-read, which lists them all.
    QTemporaryDir dir;
    Scripted w(dir.path());
    QSignalSpy before(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate);
    for (int i = 0; i < 100; ++i) {
        touch(dir.filePath(QString("copy%1.jpg").arg(i)), "x");
        w.play({0});
        if (i % 20 == 19)
            w.play({100});
    }
    w.play({300, 300});
    QTRY_VERIFY(w.script->idle());
    QCOMPARE(before.count(), 1);
    QCOMPARE(w.list.ItemCount(), 100);
}

void TestDirWatch::changeDuringReportIsSeenNext()
{
    QTemporaryDir dir;
    Scripted w(dir.path());
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    bool first = true;
    connect(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate, this, [&] {
        if (first)
            w.script->fire(); // arrives while the re-read runs
        first = false;
    });
    w.play({0, 1001});
    QTRY_COMPARE(after.count(), 1);
    w.play({1001});
    QTRY_COMPARE(after.count(), 2);
}

void TestDirWatch::stopServesWaitingReport()
{
    auto script = std::make_shared<FakeDirNotify::Script>();
    int reads = 0;
    TDirWatchThread watcher("/somewhere", std::make_unique<FakeDirNotify>(script));
    watcher.setHandler([&] { ++reads; });
    watcher.Start();
    script->fire();
    script->elapse(1001);
    // The report now waits for this thread, which does not run its event loop: a plain join
    // would lock up here.
    QVERIFY(watcher.waitUntilReportWaiting(3000));
    watcher.Stop();
    QVERIFY(!watcher.isRunning());
    QCOMPARE(reads, 1);
    QCOMPARE(watcher.notificationCount(), 1);
}

void TestDirWatch::vetoedUpdateDoesNotRead()
{
    QTemporaryDir dir;
    Scripted w(dir.path());
    connect(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate, this, [](bool& allow) { allow = false; });
    QSignalSpy before(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate);
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    const int reads = w.list.readCount();
    w.play({0, 1001});
    QTRY_COMPARE(before.count(), 1);
    QTRY_VERIFY(w.script->idle());
    QCOMPARE(w.list.readCount(), reads);
    QCOMPARE(after.count(), 0);
}

void TestDirWatch::handlerMayStopItsWatcher()
{
    // The refresh command turns the watch off and on from inside a report: no lock-up.
    QTemporaryDir dir;
    Scripted w(dir.path());
    QPointer<TDirWatchThread> first = w.list.watcher();
    connect(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate, this, [&] {
        w.list.setDirWatchEnable(false);
        w.list.setDirWatchEnable(true);
    });
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    w.play({0, 1001});
    QVERIFY(after.wait(3000));
    QVERIFY(w.list.watcher() && w.list.watcher() != first);
    QVERIFY(w.list.watcher()->isRunning());
    QCOMPARE(w.script->opened, 2);
    QTRY_VERIFY(first.isNull()); // the old one is gone once the report has returned
}

void TestDirWatch::scriptedFolderGoneEndsThread()
{
    QTemporaryDir dir;
    Scripted w(dir.path());
    QSignalSpy finished(w.list.watcher(), &TDirWatchThread::finished);
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    w.play({0});
    w.script->vanish();
    QVERIFY(finished.wait(3000));
    QCOMPARE(after.count(), 0);
    QVERIFY(w.list.DirWatchEnable()); // shown on, unwatched, until the next folder
}

// -- inotify --

void TestDirWatch::inotifyChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<DirNotify::Wait>("result");
    QTest::newRow("file created") << "create" << DirNotify::Wait::Fired;
    QTest::newRow("file written") << "write" << DirNotify::Wait::Fired;
    QTest::newRow("file deleted") << "delete" << DirNotify::Wait::Fired;
    QTest::newRow("file renamed") << "rename" << DirNotify::Wait::Fired;
    QTest::newRow("file written in a subfolder") << "subfolder" << DirNotify::Wait::Timeout;
    QTest::newRow("permissions changed") << "chmod" << DirNotify::Wait::Timeout;
    QTest::newRow("times changed") << "utime" << DirNotify::Wait::Timeout;
}

void TestDirWatch::inotifyChanges()
{
    QFETCH(QString, change);
    QFETCH(DirNotify::Wait, result);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    touch(dir.filePath("a.jpg"), "x");
    InotifyDirNotify notify;
    QVERIFY(notify.open(dir.path()));
    const QByteArray a = QFile::encodeName(dir.filePath("a.jpg"));
    if (change == "create") {
        touch(dir.filePath("b.jpg"));
    } else if (change == "write") {
        touch(dir.filePath("a.jpg"), "more");
    } else if (change == "delete") {
        QVERIFY(QFile::remove(dir.filePath("a.jpg")));
    } else if (change == "rename") {
        QCOMPARE(std::rename(a.constData(), QFile::encodeName(dir.filePath("c.jpg")).constData()), 0);
    } else if (change == "subfolder") {
        touch(dir.filePath("sub/inner.jpg"), "data");
        QVERIFY(QFile::remove(dir.filePath("sub/inner.jpg")));
    } else if (change == "chmod") {
        QCOMPARE(::chmod(a.constData(), 0400), 0);
    } else {
        QCOMPARE(::utimes(a.constData(), nullptr), 0);
    }
    // inotify queues an event within the call that made the change: no wait is needed to see it.
    QCOMPARE(notify.wait(0), result);
    QCOMPARE(notify.wait(0), DirNotify::Wait::Timeout); // consumed
    QVERIFY(notify.rearm());
}

void TestDirWatch::inotifyOwnRenameIsQuiet()
{
    QTemporaryDir dir;
    touch(dir.filePath("a.txt"));
    touch(dir.filePath("b.txt"));
    InotifyDirNotify notify;
    QVERIFY(notify.open(dir.path()));
    auto rename = [&](const char* from, const char* to) {
        return std::rename(QFile::encodeName(dir.filePath(from)).constData(),
                           QFile::encodeName(dir.filePath(to)).constData()) == 0;
    };
    notify.expectRename("a.txt", "a.png");
    QVERIFY(rename("a.txt", "a.png"));
    QCOMPARE(notify.wait(0), DirNotify::Wait::Timeout);
    // Expected once: the same rename again, by someone else, is a change.
    QVERIFY(rename("a.png", "a.txt"));
    QVERIFY(rename("a.txt", "a.png"));
    QCOMPARE(notify.wait(0), DirNotify::Wait::Fired);
    // A rename that failed and was forgotten leaves the names heard.
    notify.expectRename("b.txt", "c.txt");
    notify.forgetRename("b.txt", "c.txt");
    QVERIFY(rename("b.txt", "c.txt"));
    QCOMPARE(notify.wait(0), DirNotify::Wait::Fired);
}

void TestDirWatch::realFileIsReported()
{
    QTemporaryDir dir;
    TqFileListModel list(InotifyDirNotify::factory());
    TDirWatchTiming timing;
    timing.delayedNotification = false; // the delay is the script's business above
    list.setWatchTiming(timing);
    list.setYieldDuringRead(false);
    list.setDirectory(dir.path());
    QCOMPARE(list.ItemCount(), 0);
    QSignalSpy after(&list, &TqFileListModel::OnDirWatchAfterUpdate);
    touch(dir.filePath("arrived.jpg"), "x");
    QVERIFY(after.wait(3000));
    QCOMPARE(list.ItemCount(), 1);
    QCOMPARE(list.FileData(0)->storedName, QString("arrived.jpg"));
}

void TestDirWatch::stopDoesNotSitOutThePoll()
{
    // Every folder change stops a watcher: waiting for its 300 ms poll would delay each one.
    QTemporaryDir dir;
    TDirWatchThread watcher(dir.path(), std::make_unique<InotifyDirNotify>());
    watcher.setHandler([] {});
    watcher.Start();
    QElapsedTimer t;
    t.start();
    watcher.Stop();
    QVERIFY2(t.elapsed() < 100, qPrintable(QString("stop took %1 ms").arg(t.elapsed())));
    QVERIFY(!watcher.isRunning());
}

void TestDirWatch::unwatchableFolderEndsThread()
{
    QTemporaryDir dir;
    touch(dir.filePath("file"));
    for (const QString& folder : {QString(), dir.filePath("missing"), dir.filePath("file")}) {
        TDirWatchThread watcher(folder, std::make_unique<InotifyDirNotify>());
        QSignalSpy finished(&watcher, &TDirWatchThread::finished);
        watcher.setHandler([] {});
        watcher.Start();
        QVERIFY2(finished.wait(1000), qPrintable(folder));
        QVERIFY(!watcher.isRunning());
    }
}

void TestDirWatch::deletedFolderEndsThread()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("gone"));
    TqFileListModel list(InotifyDirNotify::factory());
    list.setYieldDuringRead(false);
    list.setDirectory(dir.filePath("gone"));
    QSignalSpy finished(list.watcher(), &TDirWatchThread::finished);
    QVERIFY(QDir(dir.filePath("gone")).removeRecursively());
    QVERIFY(finished.wait(1000));
    // The list keeps showing the folder, now without a watch; the next folder gets one.
    QVERIFY(list.DirWatchEnable());
    list.setDirectory(dir.path());
    QVERIFY(list.watcher()->isRunning());
}

QTEST_GUILESS_MAIN(TestDirWatch)
#include "tst_dirwatch.moc"
