// The file list reading a big folder on a worker: batches merged in the list's order, the
// selection and the row in view kept while rows arrive, a newer read replacing an older one, a
// change on disk during the read not lost. Real folders of some thousands of files.
#include "browser/QuickFileList.h"
#include "platform/DirNotify.h"

#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace browser;

namespace {

// n files created in a scrambled order of their names (so that every batch lands all over the
// sorted list), with sizes, times and three types that differ from the name order; a few folders.
struct BigFolder {
    QTemporaryDir dir;
    explicit BigFolder(int n, int folders = 0)
    {
        static const char* ext[] = {"jpg", "png", "txt"};
        for (int k = 0; k < n; ++k) {
            const int i = int((k * 7919LL) % n);
            const QString path = dir.filePath(QString::asprintf("f%05d.%s", i, ext[(i * 31) % 3]));
            const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::ftruncate(fd, (i * 13) % 97), 0); // sparse: sizes repeat, so ties occur
            const struct timespec t[2] = {{1700000000 + (i * 17) % 500, 0}, {1700000000 + (i * 17) % 500, 0}};
            QCOMPARE(::futimens(fd, t), 0);
            ::close(fd);
        }
        for (int i = 0; i < folders; ++i)
            QVERIFY(QDir(dir.path()).mkdir(QString::asprintf("d%03d", (i * 7) % folders)));
    }
};

QStringList storedNames(const TqFileListModel& m)
{
    QStringList out;
    for (int r = 0; r < m.ItemCount(); ++r)
        out << m.FileData(r)->storedName;
    return out;
}

} // namespace

class TestFolderRead : public QObject {
    Q_OBJECT
private slots:
    void batchesArriveInTheListsOrder_data();
    void batchesArriveInTheListsOrder();
    void placeSurvivesArrivingRows_data();
    void placeSurvivesArrivingRows();
    void newerReadReplacesOlder();
    void changeDuringReadIsNotLost();
    void reReadKeepsTheRowsUntilComplete();
};

void TestFolderRead::batchesArriveInTheListsOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("clickedTo"); // a column the list is sorted by once the first rows are in
    for (int c : {clName, clSize, clType, clDate})
        for (bool inv : {false, true})
            QTest::addRow("column %d%s", c, inv ? " inverted" : "") << c << inv << -1;
    QTest::newRow("name, then size") << int(clName) << false << int(clSize);
    QTest::newRow("date inverted, then type") << int(clDate) << true << int(clType);
}

void TestFolderRead::batchesArriveInTheListsOrder()
{
    // Against a read on the window's thread, which sorts everything at once.
    QFETCH(int, column);
    QFETCH(bool, invert);
    QFETCH(int, clickedTo);
    static BigFolder fx(6000, 40);
    auto setUp = [&](TqFileListModel& m, bool background) {
        m.setDirWatchEnable(false);
        m.setYieldDuringRead(false);
        m.setReadInBackground(background);
        m.setDisplayDirectory(true);
        m.setInvertSort(invert);
        m.setSortColumn(static_cast<TqColumn>(column));
    };
    TqFileListModel whole;
    setUp(whole, false);
    whole.setDirectory(fx.dir.path());
    QCOMPARE(whole.ItemCount(), 6040);
    if (clickedTo >= 0)
        whole.setSortColumn(static_cast<TqColumn>(clickedTo));


    TqFileListModel m;
    setUp(m, true);
    QSignalSpy batches(&m, &TqFileListModel::rowsArrived);
    QSignalSpy finished(&m, &TqFileListModel::readFinished);
    bool ordered = true, counted = true; // also while rows arrive, not only at the end
    connect(&m, &TqFileListModel::rowsArrived, this, [&] {
        if (clickedTo >= 0 && m.SortColumn() != clickedTo)
            m.setSortColumn(static_cast<TqColumn>(clickedTo)); // later batches come in the old order
        for (int r = 1; r < m.ItemCount() && ordered; ++r) {
            const TqFileData &a = *m.FileData(r - 1), &b = *m.FileData(r);
            ordered = CompareFileData(a, SortKey(a.name), b, SortKey(b.name), m.SortColumn(), m.InvertSort()) <= 0;
        }
        counted = counted && m.EntryCount() == m.ItemCount();
    });
    m.setDirectory(fx.dir.path());
    QVERIFY(m.isReading()); // more than a small folder: it goes on after setDirectory
    QVERIFY(finished.wait(10000));
    QVERIFY(batches.count() > 1);
    QVERIFY(ordered);
    QVERIFY(counted);
    if (clickedTo < 0) {
        // Equal keys too in the order of the file system, as one sort of everything leaves them.
        QCOMPARE(storedNames(m), storedNames(whole));
    } else {
        QStringList a = storedNames(m), b = storedNames(whole);
        a.sort();
        b.sort();
        QCOMPARE(a, b);
    }
    QCOMPARE(m.EntryCount(), 6040);
    for (int r = 0; r < m.ItemCount(); ++r) {
        if (clickedTo < 0)
            QCOMPARE(m.FileData(r)->typeName, whole.FileData(r)->typeName);
        QVERIFY(m.FileData(r)->iconIndex >= 0);
    }
}

void TestFolderRead::placeSurvivesArrivingRows_data()
{
    QTest::addColumn<bool>("selectRow");
    QTest::newRow("selected row in view") << true;
    QTest::newRow("scrolled, nothing selected") << false;
}

void TestFolderRead::placeSurvivesArrivingRows()
{
    QFETCH(bool, selectRow);
    static BigFolder fx(8000);
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setReadInBackground(true);
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* view = static_cast<QTreeView*>(list.currentView());

    QSignalSpy indexChanges(&list, &TQuickFileList::OnItemIndexChange);
    QString held;
    int heldRow = -1, heldTop = 0, arrivalsAfter = 0;
    bool busyList = false;
    auto* m = list.model();
    connect(m, &TqFileListModel::rowsArrived, this, [&] {
        if (!held.isEmpty()) {
            ++arrivalsAfter;
            return;
        }
        // The first batch: the user picks a row in the middle of what is there.
        heldRow = list.ItemCount() / 2;
        if (selectRow) {
            list.SelectItem(heldRow);
            list.EnsureVisible(heldRow);
        } else {
            view->scrollTo(m->index(heldRow, 0), QAbstractItemView::PositionAtTop);
        }
        held = m->FileData(heldRow)->storedName;
        heldTop = view->visualRect(m->index(heldRow, 0)).top();
        // Busy is the list, not the window.
        busyList = view->viewport()->cursor().shape() == Qt::BusyCursor && !QGuiApplication::overrideCursor();
    });
    QSignalSpy finished(m, &TqFileListModel::readFinished);
    list.setDirectory(fx.dir.path());
    QVERIFY(finished.wait(10000));
    QVERIFY(!held.isEmpty());
    QVERIFY(arrivalsAfter > 0);
    const int row = m->RowOfStoredName(held);
    QVERIFY(row > heldRow);                                      // rows arrived before it...
    QCOMPARE(view->visualRect(m->index(row, 0)).top(), heldTop); // ...and it stayed where it was
    if (selectRow) {
        QCOMPARE(list.ItemIndex(), row);
        QCOMPARE(list.SelectedStoredName(), held);
        QCOMPARE(indexChanges.count(), 1); // the same row under new indexes is no new choice
    } else {
        QCOMPARE(list.ItemIndex(), -1);
        QCOMPARE(view->indexAt(QPoint(1, 1)).row(), row);
    }
    QVERIFY(busyList);
    QVERIFY(view->viewport()->cursor().shape() != Qt::BusyCursor);
}

void TestFolderRead::newerReadReplacesOlder()
{
    static BigFolder big(8000);
    QTemporaryDir small;
    QFile(small.filePath("only.txt")).open(QIODevice::WriteOnly);
    TqFileListModel m;
    m.setDirWatchEnable(false);
    m.setReadInBackground(true);
    QSignalSpy finished(&m, &TqFileListModel::readFinished);
    m.setDirectory(big.dir.path());
    QVERIFY(m.isReading());
    m.setDirectory(small.path()); // small: listed before it returns
    QVERIFY(!m.isReading());
    QCOMPARE(finished.count(), 1);
    QSignalSpy arrived(&m, &TqFileListModel::rowsArrived);
    QTest::qWait(50); // the old read's wakes, already posted, change nothing
    QCOMPARE(arrived.count(), 0);
    QCOMPARE(storedNames(m), QStringList{"only.txt"});
    QCOMPARE(m.EntryCount(), 1);

    // Back to the big one, then a mask while it reads: the rows are the masked ones only.
    m.setDirectory(big.dir.path());
    QVERIFY(m.isReading());
    m.setMask("*.png");
    QTRY_VERIFY_WITH_TIMEOUT(!m.isReading(), 10000);
    int pngs = 0;
    for (int i = 0; i < 8000; ++i)
        pngs += (i * 31) % 3 == 1;
    QCOMPARE(m.ItemCount(), pngs);
    for (int r = 0; r < m.ItemCount(); ++r)
        QVERIFY(m.FileData(r)->storedName.endsWith(".png"));
}

void TestFolderRead::changeDuringReadIsNotLost()
{
    // The real watch: a file made while the rows arrive is listed once the read has ended.
    BigFolder fx(8000);
    TqFileListModel m(platform::InotifyDirNotify::factory());
    m.setWatchTiming(TDirWatchTiming{true, 50, 20});
    m.setReadInBackground(true);
    bool made = false;
    connect(&m, &TqFileListModel::rowsArrived, this, [&] {
        if (!made)
            made = QFile(fx.dir.filePath("late.txt")).open(QIODevice::WriteOnly);
    });
    m.setDirectory(fx.dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(made, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m.RowOfStoredName("late.txt") >= 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m.isReading(), 10000);
    QCOMPARE(m.ItemCount(), 8001);
}

void TestFolderRead::reReadKeepsTheRowsUntilComplete()
{
    // F5 or the watch on the folder shown: no empty list while it is read again.
    static BigFolder fx(8000);
    TqFileListModel m;
    m.setDirWatchEnable(false);
    m.setReadInBackground(true);
    m.setDirectory(fx.dir.path());
    m.FinishRead();
    QCOMPARE(m.ItemCount(), 8000);
    QVERIFY(QFile(fx.dir.filePath("new.txt")).open(QIODevice::WriteOnly));
    QSignalSpy started(&m, &TqFileListModel::readStarted);
    QSignalSpy finished(&m, &TqFileListModel::readFinished);
    m.Refresh();
    QVERIFY(m.isReading());
    QCOMPARE(m.ItemCount(), 8000);
    QCOMPARE(started.count(), 0);
    QVERIFY(finished.wait(10000));
    QCOMPARE(started.count(), 1); // the rows were swapped once, complete
    QCOMPARE(m.ItemCount(), 8001);
    QVERIFY(m.RowOfStoredName("new.txt") >= 0);
    QVERIFY(QFile::remove(fx.dir.filePath("new.txt")));
}

QTEST_MAIN(TestFolderRead)
#include "tst_folderread.moc"
