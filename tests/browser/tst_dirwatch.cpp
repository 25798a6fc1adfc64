// The directory watch on real folders through inotify: one report per burst, after the delay;
// no report for subfolders or attribute changes; the stop that serves a waiting report; the end
// of the thread when the folder cannot be watched or disappears.
#include "browser/DirWatchThread.h"
#include "browser/FileListModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace browser;

namespace {
void touch(const QString& path, const QByteArray& data = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(data);
}

// A file list that watches the folder (the model alone: the watch needs no window).
struct Watched {
    TqFileListModel list;
    explicit Watched(const QString& folder)
    {
        list.setYieldDuringRead(false);
        list.setDirectory(folder);
    }
};
} // namespace

class TestDirWatch : public QObject {
    Q_OBJECT
private slots:
    void watchPath_data();
    void watchPath();
    void burstGivesOneReportAfterTheDelay();
    void quietChangesGiveNone_data();
    void quietChangesGiveNone();
    void stopServesWaitingReport();
    void stopDoesNotSitOutThePoll();
    void unwatchableFolderEndsThread();
    void deletedFolderEndsThread();
    void vetoedUpdateDoesNotRead();
    void handlerMayStopItsWatcher();
};

void TestDirWatch::watchPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("watched");
    QTest::newRow("root keeps its slash") << "/" << "/";
    QTest::newRow("trailing slash removed") << "/tmp/pics/" << "/tmp/pics";
    QTest::newRow("no trailing slash") << "/tmp/pics" << "/tmp/pics";
}

void TestDirWatch::watchPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, watched);
    QCOMPARE(TDirWatchThread::WatchPath(folder), watched);
}

void TestDirWatch::burstGivesOneReportAfterTheDelay()
{
    QTemporaryDir dir;
    Watched w(dir.path());
    QVERIFY(w.list.watcher() && w.list.watcher()->isRunning());
    QSignalSpy before(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate);
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    QElapsedTimer sinceFirst;
    qint64 reportAt = -1;
    connect(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate, this, [&] {
        if (reportAt < 0)
            reportAt = sinceFirst.elapsed();
    });

    // 100 files, one every 5 ms: the copy takes about half a second.
    int written = 0;
    QTimer copier;
    copier.setInterval(5);
    connect(&copier, &QTimer::timeout, this, [&] {
        if (written == 0)
            sinceFirst.start();
        touch(dir.filePath(QString("copy%1.jpg").arg(written)), QByteArray(1000, 'x'));
        if (++written == 100)
            copier.stop();
    });
    copier.start();
    QVERIFY(after.wait(3000));
    QCOMPARE(written, 100);
    QVERIFY2(reportAt >= 1000 && reportAt <= 1300, qPrintable(QString("report after %1 ms").arg(reportAt)));
    QCOMPARE(w.list.ItemCount(), 100);
    QVERIFY(!after.wait(1600)); // nothing more comes of the same burst
    QCOMPARE(before.count(), 1);
    QCOMPARE(w.list.watcher()->notificationCount(), 1);
}

void TestDirWatch::quietChangesGiveNone_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("file written in a subfolder") << "subfolder";
    QTest::newRow("permissions changed") << "chmod";
    QTest::newRow("times changed") << "utime";
}

void TestDirWatch::quietChangesGiveNone()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    touch(dir.filePath("a.jpg"), "x");
    Watched w(dir.path());
    QSignalSpy before(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate);
    if (change == "subfolder") {
        touch(dir.filePath("sub/inner.jpg"), "data");
        QVERIFY(QFile::remove(dir.filePath("sub/inner.jpg")));
    } else if (change == "chmod") {
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath("a.jpg")).constData(), 0400), 0);
    } else {
        QCOMPARE(::utimes(QFile::encodeName(dir.filePath("a.jpg")).constData(), nullptr), 0);
    }
    QVERIFY(!before.wait(1600));
    QCOMPARE(w.list.watcher()->notificationCount(), 0);
}

void TestDirWatch::stopServesWaitingReport()
{
    QTemporaryDir dir;
    int reads = 0;
    TDirWatchThread watcher(dir.path());
    watcher.setHandler([&] { ++reads; });
    watcher.Start();
    QTRY_VERIFY(watcher.isRunning());
    touch(dir.filePath("new.jpg"), "x");
    // The report now waits for this thread, which does not run its event loop: a plain join
    // would lock up here.
    QVERIFY(watcher.waitUntilReportWaiting(3000));
    QElapsedTimer t;
    t.start();
    watcher.Stop();
    QVERIFY(t.elapsed() < 400);
    QVERIFY(!watcher.isRunning());
    QCOMPARE(reads, 1);
    QCOMPARE(watcher.notificationCount(), 1);
}

void TestDirWatch::stopDoesNotSitOutThePoll()
{
    // Every folder change stops a watcher: waiting for its 300 ms poll would delay each one.
    QTemporaryDir dir;
    TDirWatchThread watcher(dir.path());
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
    for (const QString& folder : {QString(), dir.filePath("missing"), dir.filePath("file")}) {
        touch(dir.filePath("file"));
        TDirWatchThread watcher(folder);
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
    Watched w(dir.filePath("gone"));
    QSignalSpy finished(w.list.watcher(), &TDirWatchThread::finished);
    QVERIFY(QDir(dir.filePath("gone")).removeRecursively());
    QVERIFY(finished.wait(1000));
    // The list keeps showing the folder, now without a watch; the next folder gets one.
    QVERIFY(w.list.DirWatchEnable());
    w.list.setDirectory(dir.path());
    QVERIFY(w.list.watcher()->isRunning());
}

void TestDirWatch::vetoedUpdateDoesNotRead()
{
    QTemporaryDir dir;
    Watched w(dir.path());
    connect(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate, this, [](bool& allow) { allow = false; });
    QSignalSpy before(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate);
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    const int reads = w.list.readCount();
    touch(dir.filePath("x.jpg"));
    QVERIFY(before.wait(2000));
    QCOMPARE(w.list.readCount(), reads);
    QCOMPARE(after.count(), 0);
}

void TestDirWatch::handlerMayStopItsWatcher()
{
    // The refresh command turns the watch off and on from inside a report: no lock-up.
    QTemporaryDir dir;
    Watched w(dir.path());
    QPointer<TDirWatchThread> first = w.list.watcher();
    connect(&w.list, &TqFileListModel::OnDirWatchBeforeUpdate, this, [&] {
        w.list.setDirWatchEnable(false);
        w.list.setDirWatchEnable(true);
    });
    QSignalSpy after(&w.list, &TqFileListModel::OnDirWatchAfterUpdate);
    touch(dir.filePath("x.jpg"));
    QVERIFY(after.wait(3000));
    QVERIFY(w.list.watcher() && w.list.watcher() != first);
    QVERIFY(w.list.watcher()->isRunning());
    QTRY_VERIFY(first.isNull()); // the old one is gone once the report has returned
}

QTEST_GUILESS_MAIN(TestDirWatch)
#include "tst_dirwatch.moc"
