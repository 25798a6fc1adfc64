// The file list on real folders: reading, filtering, display names, sorting, row texts, the sort
// sign, finding and renaming, and the widget's selection events and column widths.
#include "browser/QuickFileList.h"
#include "platform/DirNotify.h"
#include "platform/DirReader.h"
#include "platform/ProfileFile.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QStyle>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace browser;

namespace {

// A folder of files with given sizes and modification times (seconds since 1970).
struct Fixture {
    QTemporaryDir dir;
    void file(const QString& name, qint64 size = 0, qint64 mtime = 1700000000)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(size)); // sparse: no data is written
        f.close();
        struct utimbuf t {
            static_cast<time_t>(mtime), static_cast<time_t>(mtime)
        };
        QCOMPARE(::utime(QFile::encodeName(f.fileName()).constData(), &t), 0);
    }
    void folder(const QString& name) { QVERIFY(QDir(dir.path()).mkpath(name)); }
};

QStringList names(const TqFileListModel& m)
{
    QStringList out;
    for (int r = 0; r < m.ItemCount(); ++r)
        out << m.FileData(r)->name;
    return out;
}

void quiet(TqFileListModel& m)
{
    m.setDirWatchEnable(false);
    m.setYieldDuringRead(false);
}

} // namespace

class TestFileList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void defaults();
    void readsFilesThroughMaskAndFilter();
    void hiddenFilesNeedHidden();
    void displayNames_data();
    void displayNames();
    void sorting_data();
    void sorting();
    void hugeSparseFile();
    void sizeSeparatorFollowsLocale();
    void dateText();
    void sameDirectoryReadsOnce();
    void unreadableFolderIsEmpty();
    void eventsDuringRead();
    void columnClickAndSortSign();
    void findAndRename();
    void itemIndexChangeEvents();
    void rightButtonFlag();
    void viewStyles();
    void headerClicks();
    void watchReadClearsSelection();
    void columnWidths();
    void fallbackIconsAreTheStyles();
};

void TestFileList::defaults()
{
    TqFileListModel m;
    QCOMPARE(m.Mask(), QString("*.*"));
    QCOMPARE(m.SortColumn(), clName);
    QVERIFY(!m.InvertSort());
    QVERIFY(m.DrawSortSign());
    QVERIFY(!m.DisplayDirectory());
    QVERIFY(!m.DisplayParentDir());
    QVERIFY(m.DirWatchEnable());
    QVERIFY(m.YieldDuringRead());
    QCOMPARE(m.FileTypes(), kDefaultFileTypes);
    QCOMPARE(m.Directory(), QString());
    QVERIFY(!m.watcher()); // no folder, no watcher
    QCOMPARE(m.ColumnTitle(0), QString("Name+"));
    QCOMPARE(m.ColumnTitle(3), QString("Modified"));
}

void TestFileList::readsFilesThroughMaskAndFilter()
{
    Fixture fx;
    fx.file("a.jpg");
    fx.file("b.JPG");
    fx.file("c.png");
    fx.file("Makefile");
    fx.folder("pics.jpg");
    TqFileListModel m;
    quiet(m);
    m.setDirectory(fx.dir.path());
    QCOMPARE(m.Directory(), fx.dir.path() + '/');
    QCOMPARE(names(m), QStringList({"a.jpg", "b.JPG", "c.png", "Makefile"})); // "*.*" is every file
    QCOMPARE(m.EntryCount(), m.ItemCount());

    m.setMask("*.JPG");
    QCOMPARE(names(m), QStringList({"a.jpg", "b.JPG"}));
    m.setMask("*.jpg;*.png");
    QCOMPARE(names(m), QStringList({"a.jpg", "b.JPG", "c.png"}));
    m.setMask("");
    QCOMPARE(names(m), QStringList({"a.jpg", "b.JPG", "c.png", "Makefile"}));

    m.setDisplayDirectory(true);
    QCOMPARE(names(m).first(), QString("pics.jpg")); // folders are not matched against masks
    QCOMPARE(m.FileData(0)->typeName, m.data(m.index(0, clType), Qt::DisplayRole).toString());
    QVERIFY(m.data(m.index(0, clSize), Qt::DisplayRole).toString().isEmpty());
    QVERIFY(!m.FileData(0)->typeName.isEmpty());
}

void TestFileList::hiddenFilesNeedHidden()
{
    Fixture fx;
    fx.file("shown.txt");
    fx.file(".secret.txt");
    fx.folder(".git");
    TqFileListModel m;
    quiet(m);
    m.setDisplayDirectory(true);
    m.setDirectory(fx.dir.path());
    QCOMPARE(names(m), QStringList({"shown.txt"}));
    m.setFileTypes(m.FileTypes() | FileTypeBit(ftHidden) | FileTypeBit(ftSystem));
    m.Refresh();
    QCOMPARE(names(m), QStringList({".git", ".secret.txt", "shown.txt"}));
}

void TestFileList::displayNames_data()
{
    QTest::addColumn<QByteArray>("stored"); // the bytes on disk
    QTest::addColumn<QString>("shown");
    // On Linux another spelling is another name: every name shows as stored.
    QTest::newRow("all upper") << QByteArray("README.TXT") << "README.TXT";
    QTest::newRow("mixed") << QByteArray("Read Me.TXT") << "Read Me.TXT";
    QTest::newRow("lower") << QByteArray("photo.jpg") << "photo.jpg";
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.jpg") << QString::fromUtf8("caf\xc3\xa9.jpg");
    QTest::newRow("a byte that is no UTF-8") << QByteArray("caf\xe9.jpg") << QString::fromUtf8("caf\xef\xbf\xbd.jpg");
    QTest::newRow("a cut sequence") << QByteArray("x\xe2\x82.jpg")
                                    << QString::fromUtf8("x\xef\xbf\xbd\xef\xbf\xbd.jpg");
}

void TestFileList::displayNames()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    // The row shows the name; its path leads back to the very bytes on disk.
    Fixture fx;
    const QByteArray path = QFile::encodeName(fx.dir.path()) + '/' + stored;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    TqFileListModel m;
    quiet(m);
    m.setDirectory(fx.dir.path());
    QCOMPARE(m.ItemCount(), 1);
    QCOMPARE(m.FileData(0)->name, shown);
    QCOMPARE(m.data(m.index(0, clName), Qt::DisplayRole).toString(), shown);
    QCOMPARE(platform::EncodeFileName(m.StoredPath(0)), path);
    QCOMPARE(platform::PathAttributes(m.StoredPath(0)), platform::kAttrArchive);
    QCOMPARE(::unlink(path.constData()), 0); // QTemporaryDir cannot reach a name that is no UTF-8
}

void TestFileList::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<QStringList>("order");
    // Sizes: big 300, Mid 200, small 100; times: small newest, big oldest.
    QTest::newRow("name") << int(clName) << false
                          << QStringList{"..", "alpha", "Beta", "big.txt", "Mid.txt", "small.txt"};
    QTest::newRow("name inverted") << int(clName) << true
                                   << QStringList{"..", "Beta", "alpha", "small.txt", "Mid.txt", "big.txt"};
    QTest::newRow("size") << int(clSize) << false
                          << QStringList{"..", "alpha", "Beta", "small.txt", "Mid.txt", "big.txt"};
    QTest::newRow("size inverted") << int(clSize) << true
                                   << QStringList{"..", "alpha", "Beta", "big.txt", "Mid.txt", "small.txt"};
    QTest::newRow("date newest first") << int(clDate) << false
                                       << QStringList{"..", "Beta", "alpha", "small.txt", "Mid.txt", "big.txt"};
    QTest::newRow("date inverted") << int(clDate) << true
                                   << QStringList{"..", "alpha", "Beta", "big.txt", "Mid.txt", "small.txt"};
    QTest::newRow("type then name") << int(clType) << false
                                    << QStringList{"..", "alpha", "Beta", "big.txt", "Mid.txt", "small.txt"};
}

void TestFileList::sorting()
{
    QFETCH(int, column);
    QFETCH(bool, invert);
    QFETCH(QStringList, order);
    Fixture fx;
    fx.file("Mid.txt", 200, 1700000100);
    fx.file("small.txt", 100, 1700000200);
    fx.file("big.txt", 300, 1700000000);
    fx.folder("alpha");
    fx.folder("Beta");
    ::utime(QFile::encodeName(fx.dir.filePath("alpha")).constData(), nullptr);
    struct utimbuf old {
        1600000000, 1600000000
    };
    ::utime(QFile::encodeName(fx.dir.filePath("alpha")).constData(), &old);

    TqFileListModel m;
    quiet(m);
    m.setDisplayDirectory(true);
    m.setDisplayParentDir(true);
    m.setInvertSort(invert);
    m.setSortColumn(static_cast<TqColumn>(column));
    m.setDirectory(fx.dir.path());
    QStringList got = names(m);
    if (column == clSize) // folders have no size: their relative order is not fixed
        std::sort(got.begin() + 1, got.begin() + 3,
                  [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
    QCOMPARE(got, order);
    if (column == clSize)
        return;

    // Re-sorting the rows in place gives the same order as a fresh read.
    m.setSortColumn(clName);
    m.setSortColumn(static_cast<TqColumn>(column));
    QCOMPARE(names(m), order);
}

void TestFileList::hugeSparseFile()
{
    Fixture fx;
    fx.file("five.bin", 5000000000LL);
    fx.file("four.bin", 4000000000LL);
    fx.file("tiny.bin", 1);
    TqFileListModel m;
    quiet(m);
    m.setSortColumn(clSize);
    m.setDirectory(fx.dir.path());
    QCOMPARE(names(m), QStringList({"tiny.bin", "four.bin", "five.bin"}));
    QCOMPARE(m.FileData(2)->size(), 5000000000ULL);
    QCOMPARE(m.FileData(2)->sizeHigh, 1u);
    QCOMPARE(m.data(m.index(2, clSize), Qt::DisplayRole).toString(), QString("5,000,000,000"));
    QCOMPARE(m.data(m.index(1, clSize), Qt::DisplayRole).toString(), QString("4,000,000,000"));
}

void TestFileList::sizeSeparatorFollowsLocale()
{
    TqFileData d;
    d.attributes = platform::kAttrArchive;
    d.setSize(1234567);
    QCOMPARE(TRowTexts(QLocale(QLocale::German, QLocale::Germany)).sizeText(d), QString("1.234.567"));
    QCOMPARE(TRowTexts(QLocale::c()).sizeText(d), QString("1,234,567"));
}

void TestFileList::dateText()
{
    QCOMPARE(TimeFormatWithoutSeconds("HH:mm:ss"), QString("HH:mm"));
    QCOMPARE(TimeFormatWithoutSeconds("h:mm:ss AP"), QString("h:mm AP"));
    QCOMPARE(TimeFormatWithoutSeconds("HH:mm"), QString("HH:mm"));

    TqFileData d;
    const QDateTime local(QDate(2024, 3, 9), QTime(14, 5, 59));
    d.lastWriteTime = FileTimeFromUnixNs(local.toMSecsSinceEpoch() * 1000000LL);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(TRowTexts(us).dateText(d), us.toString(local.date(), QLocale::ShortFormat) + "  2:05 PM");
}

void TestFileList::sameDirectoryReadsOnce()
{
    Fixture fx;
    fx.file("a.txt");
    TqFileListModel m;
    quiet(m);
    QSignalSpy reads(&m, &TqFileListModel::readFinished);
    m.setDirectory(fx.dir.path());
    m.setDirectory(fx.dir.path() + '/');
    m.setDirectory(fx.dir.path());
    QCOMPARE(reads.count(), 1);
    m.Refresh();
    QCOMPARE(reads.count(), 2);
    m.setMask(m.Mask()); // the same mask still re-reads
    QCOMPARE(reads.count(), 3);
    m.setDisplayParentDir(true); // without DisplayDirectory: no read
    QCOMPARE(reads.count(), 3);
    m.setFileTypes(FileTypeBit(ftAll)); // a plain field
    QCOMPARE(reads.count(), 3);
}

void TestFileList::unreadableFolderIsEmpty()
{
    Fixture fx;
    fx.file("a.txt");
    TqFileListModel m;
    quiet(m);
    m.setDirectory(fx.dir.path());
    QCOMPARE(m.ItemCount(), 1);
    m.setDirectory(fx.dir.filePath("missing"));
    QCOMPARE(m.ItemCount(), 0);
    QCOMPARE(m.EntryCount(), 0);
    QVERIFY(!m.FileData(0));
    QVERIFY(!m.FileData(-1));
    QVERIFY(m.StoredPath(-1).isEmpty());
}

void TestFileList::eventsDuringRead()
{
    // Long enough for the read to serve events (YieldDuringRead is on by default).
    Fixture big;
    for (int i = 0; i < 20000; ++i) {
        QFile f(big.dir.filePath(QString("f%1.txt").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    Fixture small;
    small.file("only.txt");

    TqFileListModel m;
    m.setDirWatchEnable(false);
    int refreshesDuringRead = 0;
    bool busyCursor = false;
    QTimer::singleShot(0, &m, [&] {
        refreshesDuringRead += m.isReading();
        busyCursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        m.Refresh(); // dropped
    });
    m.setDirectory(big.dir.path());
    QCOMPARE(refreshesDuringRead, 1);
    QVERIFY(busyCursor);
    QVERIFY(!QGuiApplication::overrideCursor()); // restored
    QCOMPARE(m.readCount(), 1);
    QCOMPARE(m.ItemCount(), 20000);

    // A folder change that arrives during a read is not lost: the stale read gives way to it.
    bool changed = false;
    QTimer::singleShot(0, &m, [&] {
        changed = m.isReading();
        m.setDirectory(small.dir.path());
    });
    m.setDirectory(big.dir.path() + "/../" + QFileInfo(big.dir.path()).fileName());
    QVERIFY(changed);
    QCOMPARE(m.Directory(), small.dir.path() + '/');
    QCOMPARE(names(m), QStringList({"only.txt"}));
    QCOMPARE(m.EntryCount(), 1);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFileList::columnClickAndSortSign()
{
    Fixture fx;
    fx.file("a.txt", 2);
    fx.file("b.txt", 1);
    TqFileListModel m;
    quiet(m);
    m.setDirectory(fx.dir.path());
    QSignalSpy sorts(&m, &TqFileListModel::OnSort);

    m.ColumnClick(clName); // the sort column: toggles the direction
    QVERIFY(m.InvertSort());
    QCOMPARE(m.ColumnTitle(clName), QString("Name-"));
    QCOMPARE(names(m), QStringList({"b.txt", "a.txt"}));
    m.ColumnClick(clSize); // another column keeps the direction, the sign moves
    QVERIFY(m.InvertSort());
    QCOMPARE(m.ColumnTitle(clName), QString("Name"));
    QCOMPARE(m.ColumnTitle(clSize), QString("Size-"));
    QCOMPARE(names(m), QStringList({"a.txt", "b.txt"}));
    m.ColumnClick(clSize);
    m.ColumnClick(clSize); // twice: back to the first direction
    QVERIFY(m.InvertSort());
    QCOMPARE(sorts.count(), 4);
    QCOMPARE(sorts.last().at(0).value<TqColumn>(), clSize);

    m.setDrawSortSign(false);
    QCOMPARE(m.ColumnTitle(clSize), QString("Size"));
    m.setInvertSort(false); // alone: no re-sort
    QCOMPARE(names(m), QStringList({"a.txt", "b.txt"}));
}

void TestFileList::findAndRename()
{
    Fixture fx;
    fx.file("README.TXT");
    fx.file("readme.txt");
    fx.file("other.txt");
    TqFileListModel m;
    quiet(m);
    m.setDirectory(fx.dir.path());
    QCOMPARE(m.FindItem("readme.txt"), m.FindItem("readme.txt")); // stable
    QCOMPARE(m.FileData(m.FindItem("readme.txt"))->storedName, QString("readme.txt"));
    QCOMPARE(m.FileData(m.FindItem("README.TXT"))->storedName, QString("README.TXT"));
    QCOMPARE(m.FileData(m.FindItem("OTHER.txt"))->storedName, QString("other.txt")); // without regard to case
    QCOMPARE(m.FindItem("none.txt"), -1);

    const int r = m.FindItem("other.txt");
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    m.RenameItem(r, "renamed.txt");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.FileData(r)->name, QString("renamed.txt"));
    QCOMPARE(m.FindItem("renamed.txt"), r); // not re-sorted
    m.RenameItem(99, "x");                  // no such row: nothing
}

void TestFileList::itemIndexChangeEvents()
{
    Fixture fx;
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        fx.file(n);
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setDirectory(fx.dir.path());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changes(&list, &TQuickFileList::OnItemIndexChange);
    QCOMPARE(list.ItemIndex(), -1);
    QVERIFY(list.SelectedName().isEmpty());
    QVERIFY(list.SelectedPath().isEmpty());

    list.SelectItem(0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().at(0).toInt(), 0);
    list.currentView()->setFocus();
    QTest::keyClick(list.currentView(), Qt::Key_Down);
    QCOMPARE(list.ItemIndex(), 1);
    QCOMPARE(changes.last().at(0).toInt(), 1);
    QCOMPARE(list.SelectedName(), QString("b.txt"));
    QCOMPARE(list.SelectedPath(), fx.dir.path() + "/b.txt");
    list.SelectItem(1); // the row reported last: no new event
    QCOMPARE(changes.count(), 2);

    // A re-read removes every row: the next selection of row 1 is reported again.
    list.Refresh();
    QCOMPARE(list.ItemIndex(), -1);
    list.SelectItem(1);
    QCOMPARE(changes.count(), 3);
}

void TestFileList::rightButtonFlag()
{
    Fixture fx;
    fx.file("a.txt");
    fx.file("b.txt");
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setDirectory(fx.dir.path());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* view = static_cast<QTreeView*>(list.currentView());
    QSignalSpy changes(&list, &TQuickFileList::OnItemIndexChange);
    QSignalSpy ups(&list, &TQuickFileList::OnMouseUp);
    QSignalSpy clicks(&list, &TQuickFileList::OnClick);

    QList<bool> flagSeen; // what the main window's handler reads during the event
    connect(&list, &TQuickFileList::OnItemIndexChange, this, [&] { flagSeen << list.RightButtonFlag(); });

    const QPoint row1 = view->visualRect(list.model()->index(1, 0)).center();
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, row1);
    QCOMPARE(flagSeen, QList<bool>({true}));
    QVERIFY(!list.RightButtonFlag()); // cleared after the event
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, row1);
    QCOMPARE(ups.count(), 1);
    QCOMPARE(ups.last().at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(clicks.count(), 0);

    // A right press on the selected row keeps the flag (no index change clears it).
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, row1);
    QVERIFY(list.RightButtonFlag());
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, row1);
    QTest::keyClick(view, Qt::Key_Up);
    QVERIFY(!list.RightButtonFlag());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row1);
    QVERIFY(!list.RightButtonFlag());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(flagSeen, QList<bool>({true, false, false}));
    QCOMPARE(list.ItemIndex(), 1);
}

void TestFileList::viewStyles()
{
    Fixture fx;
    for (int i = 0; i < 50; ++i)
        fx.file(QString("f%1.txt").arg(i, 2, 10, QChar('0')));
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setDirectory(fx.dir.path());
    list.resize(400, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.ViewStyle(), vsReport);
    list.SelectItem(30);
    list.setViewStyle(vsList);
    QCOMPARE(list.ItemIndex(), 30); // one selection serves both views
    QVERIFY(list.currentView() != nullptr && list.currentView()->isVisible());
    // List style flows top to bottom in columns: row 1 sits below row 0.
    const QRect r0 = list.currentView()->visualRect(list.model()->index(0, 0));
    const QRect r1 = list.currentView()->visualRect(list.model()->index(1, 0));
    QCOMPARE(r1.left(), r0.left());
    QVERIFY(r1.top() > r0.top());
    list.EnsureVisible(49);
    QVERIFY(
        list.currentView()->viewport()->rect().intersects(list.currentView()->visualRect(list.model()->index(49, 0))));
    list.setViewStyle(vsReport);
    QCOMPARE(list.ItemIndex(), 30);
}

void TestFileList::headerClicks()
{
    Fixture fx;
    fx.file("a.txt", 5);
    fx.file("b.txt", 1);
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setDirectory(fx.dir.path());
    list.resize(500, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* header = static_cast<QTreeView*>(list.currentView())->header();
    QSignalSpy sorts(&list, &TQuickFileList::OnSort);
    auto click = [&](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    click(clSize);
    QCOMPARE(sorts.count(), 1);
    QCOMPARE(list.SortColumn(), clSize);
    QCOMPARE(list.FileData(0)->name, QString("b.txt"));
    QCOMPARE(list.model()->headerData(clSize, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Size+"));
    click(clSize);
    QCOMPARE(list.FileData(0)->name, QString("a.txt"));
    QCOMPARE(list.model()->headerData(clSize, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Size-"));

    list.setColumnClick(false);
    click(clName);
    QCOMPARE(sorts.count(), 2);
    QCOMPARE(list.SortColumn(), clSize);

    list.setShowColumnHeaders(false);
    QVERIFY(header->isHidden());
    QCOMPARE(list.BorderStyle(), bsSingle);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TqIconOptions(nullptr));
    QCOMPARE(list.IconOptions().Arrangement(), iaTop);
    QVERIFY(!list.IconOptions().AutoArrange());
    QVERIFY(list.IconOptions().WrapText());
}

void TestFileList::watchReadClearsSelection()
{
    Fixture fx;
    fx.file("a.txt");
    auto script = std::make_shared<platform::FakeDirNotify::Script>();
    TQuickFileList list(platform::FakeDirNotify::factory(script));
    list.setYieldDuringRead(false);
    list.setDirectory(fx.dir.path());
    list.SelectItem(0);
    QCOMPARE(list.ItemIndex(), 0);
    QSignalSpy after(&list, &TQuickFileList::OnDirWatchAfterUpdate);
    fx.file("b.txt");
    script->fire();
    script->elapse(1001);
    QVERIFY(after.wait(3000));
    QCOMPARE(list.ItemCount(), 2);
    QCOMPARE(list.ItemIndex(), -1);
}

void TestFileList::columnWidths()
{
    QTemporaryDir dir;
    platform::ProfileFile ini(dir.filePath("Zorvex.ini"));
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.LoadColumnWidths(ini, "ColWidths"); // nothing stored: the defaults
    QCOMPARE(list.columnWidth(clName), 150);
    QCOMPARE(list.columnWidth(clSize), 60);
    QCOMPARE(list.columnWidth(clType), 130);
    QCOMPARE(list.columnWidth(clDate), 100);

    QVERIFY(ini.writeString("ColWidths", "stale", "1"));
    list.setColumnWidth(clType, 77);
    QVERIFY(list.SaveColumnWidths(ini, "ColWidths"));
    QCOMPARE(ini.keys("ColWidths"), QStringList({"clName", "clSize", "clType", "clDate"}));
    QCOMPARE(ini.readInteger("ColWidths", "clType", 0), 77);

    TQuickFileList other;
    other.setDirWatchEnable(false);
    other.LoadColumnWidths(ini, "colwidths");
    QCOMPARE(other.columnWidth(clType), 77);
}

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"

// Without an icon theme, rows show the style's file icon, which the list asks the style for only
// when a row is first drawn.
void TestFileList::fallbackIconsAreTheStyles()
{
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("none"));
    Fixture fx;
    fx.file("a.jpg");
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setDirectory(fx.dir.path());
    const int row = list.FindItem("a.jpg");
    QVERIFY(row >= 0);
    const QIcon icon = list.model()->data(list.model()->index(row, 0), Qt::DecorationRole).value<QIcon>();
    QVERIFY(!icon.isNull());
    const QImage want = list.style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16).toImage();
    QVERIFY(!want.isNull());
    QCOMPARE(icon.pixmap(16, 16).toImage(), want);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}
