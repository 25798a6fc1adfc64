// The folder list and the volume selector: rows, row paths, indentation and drawn texts; moving
// between folders (resolution, errors, the process's current directory); hidden folders; the
// volume items and the drive change with its retry.
#include "browser/DriveItems.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/BrowserPictures.h"
#include "platform/DirReader.h"
#include "platform/Volumes.h"

#include <QAbstractItemView>
#include <QFile>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace browser;

namespace {
QStringList texts(const std::vector<TFolderRow>& rows)
{
    QStringList out;
    for (const TFolderRow& r : rows)
        out << r.text;
    return out;
}
QString real(const QString& path) { return QFileInfo(path).canonicalFilePath(); }
std::shared_ptr<const platform::Volumes> systemVolumes() { return std::make_shared<platform::SystemVolumes>(); }
} // namespace

class TestFolders : public QObject {
    Q_OBJECT
private slots:
    void threeLevelRows();
    void rootRows();
    void namesDrawnAsStored();
    void pictures();
    void movesAndKeepsCurrentDirectory();
    void unreachableFolderRaisesDirError();
    void otherCaseOfTheFolder_data();
    void otherCaseOfTheFolder();
    void subfoldersOfABigFolderFollow();
    void hiddenFolders();
    void deferredRowsAreThoseOfTheLastMove();
    void openRowWithKeyAndMouse();
    void driveItemTexts_data();
    void driveItemTexts();
    void volumesListRootFirst();
    void selectorIconsStaySixteen();
    void driveErrorAndRetry();
    void selectorKeepsDriveOnFailure();
};

void TestFolders::threeLevelRows()
{
    const QString dir = "/a/b/c";
    const auto rows = BuildFolderRows(dir, {"d", "E"});
    QCOMPARE(texts(rows), QStringList({"/", "a", "b", "c", "d", "E"}));
    const TFolderRowKind kinds[] = {TFolderRowKind::Open,    TFolderRowKind::Open,   TFolderRowKind::Open,
                                    TFolderRowKind::Current, TFolderRowKind::Closed, TFolderRowKind::Closed};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(rows[size_t(i)].kind, kinds[i]);
    QCOMPARE(CurrentFolderRow(rows), 3);
    const QStringList paths{"/", "/a", "/a/b", "/a/b/c", "/a/b/c/d", "/a/b/c/E", ""};
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(FolderRowPath(dir, rows, i), paths[i]);
    // 4 x row + 2 for the chain; subfolders at 4 x (number of "/") + 6.
    const int indents[] = {2, 6, 10, 14, 18, 18};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(FolderRowIndent(dir, rows, i), indents[i]);
}

void TestFolders::rootRows()
{
    const auto rows = BuildFolderRows("/", {"etc", "usr"});
    QCOMPARE(texts(rows), QStringList({"/", "etc", "usr"}));
    QCOMPARE(rows[0].kind, TFolderRowKind::Current);
    QCOMPARE(FolderRowPath("/", rows, 0), QString("/"));
    QCOMPARE(FolderRowPath("/", rows, 1), QString("/etc"));
    QCOMPARE(FolderRowIndent("/", rows, 1), 10);
}

void TestFolders::namesDrawnAsStored()
{
    // On Linux another spelling is another folder; a name that is no UTF-8 still leads there.
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    const QByteArray odd = QFile::encodeName(base) + "/caf\xe9";
    for (const char* name : {"TMP", "samples", "Mixed Case"})
        QVERIFY(QDir(base).mkdir(name));
    QCOMPARE(::mkdir(odd.constData(), 0755), 0);
    TFolderListBox list(systemVolumes());
    list.setDirectory(base);
    QStringList drawn;
    int oddRow = -1;
    for (int r = 0; r < int(list.rows().size()); ++r) {
        if (list.rows()[size_t(r)].kind != TFolderRowKind::Closed)
            continue;
        drawn << list.drawnText(r);
        if (list.drawnText(r).contains(QChar::ReplacementCharacter))
            oddRow = r;
    }
    QCOMPARE(drawn, QStringList({QString::fromUtf8("caf\xef\xbf\xbd"), "Mixed Case", "samples", "TMP"}));
    list.setDirectory(list.RowPath(oddRow));
    QCOMPARE(platform::EncodeFileName(list.Directory()), odd);
    QCOMPARE(platform::EncodeFileName(platform::CurrentDirectory()), odd);
    QCOMPARE(list.drawnText(CurrentFolderRow(list.rows())), QString::fromUtf8("caf\xef\xbf\xbd"));
    list.setDirectory(base);
    QCOMPARE(::rmdir(odd.constData()), 0); // QTemporaryDir cannot reach a name that is no UTF-8
}

void TestFolders::pictures()
{
    for (const char* name : {"OPENFOLDER_95", "CLOSEDFOLDER_95", "CURRENTFOLDER_95", "FLOPPY_95", "FIXED_95",
                             "NETWORK_95", "CDROM_95", "RAM_95"}) {
        // The file as Qt's reader reads it; drawn, the bottom-left colour is transparent.
        const QImage file(QString(ZORVEX_SAMPLES "/../browser/resources/%1.xpm").arg(name));
        QVERIFY2(!file.isNull(), name);
        QCOMPARE(file.size(), QSize(16, 16));
        QVERIFY2(file.colorCount() <= 16, name);
        const QImage img = file.convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = BrowserPicture(name).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), img.size());
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool corner = img.pixel(x, y) == img.pixel(0, 15);
                QCOMPARE(drawn.pixel(x, y), corner ? 0u : img.pixel(x, y));
                opaque += !corner;
            }
        QVERIFY2(opaque > 16, name);
    }
    QVERIFY(BrowserPicture("NO_SUCH_95").isNull());
}

void TestFolders::movesAndKeepsCurrentDirectory()
{
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    QVERIFY(QDir(base).mkpath("one/two/three"));
    QVERIFY(QDir(base).mkpath("one/Beta"));
    QVERIFY(QDir(base).mkpath("one/alpha"));
    QFile(base + "/one/file.txt").open(QIODevice::WriteOnly);

    TFolderListBox list(systemVolumes());
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    list.setDirectory(base + "/one");
    QCOMPARE(list.Directory(), base + "/one");
    QCOMPARE(QDir::currentPath(), list.Directory());
    QCOMPARE(changes.count(), 1);
    // Subfolders sorted without regard to case, after the chain.
    QCOMPARE(texts(list.rows()).mid(list.rows().size() - 3), QStringList({"alpha", "Beta", "two"}));
    QCOMPARE(list.currentRow(), CurrentFolderRow(list.rows()));
    QCOMPARE(list.RowPath(list.currentRow()), base + "/one");

    list.setDirectory("two/three"); // relative to the current folder
    QCOMPARE(list.Directory(), base + "/one/two/three");
    QCOMPARE(QDir::currentPath(), list.Directory());
    list.setDirectory(base + "/one/file.txt"); // a file: its folder
    QCOMPARE(list.Directory(), base + "/one");
    const int before = changes.count();
    list.setDirectory(base + "/one"); // the same folder: nothing
    list.setDirectory(QString());
    QCOMPARE(changes.count(), before);
    list.Rebuild();
    QCOMPARE(changes.count(), before + 1);
}

void TestFolders::subfoldersOfABigFolderFollow()
{
    // Among 5,000 files: the way to the folder shows at once, its subfolders when read; a move
    // on before they are in never shows them under the new folder.
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    QVERIFY(QDir(base).mkpath("big/zeta"));
    QVERIFY(QDir(base).mkpath("big/Alpha"));
    QVERIFY(QDir(base).mkpath("other"));
    for (int i = 0; i < 5000; ++i)
        QVERIFY(QFile(base + QString::asprintf("/big/f%04d.txt", i)).open(QIODevice::WriteOnly));

    TFolderListBox list(systemVolumes());
    list.setDirectory(base + "/big");
    QCOMPARE(texts(list.rows()).last(), QString("big"));
    QCOMPARE(list.currentRow(), CurrentFolderRow(list.rows()));
    QTRY_COMPARE(texts(list.rows()).mid(list.rows().size() - 2), QStringList({"Alpha", "zeta"}));
    QCOMPARE(list.count(), int(list.rows().size()));
    QCOMPARE(list.RowPath(list.currentRow()), base + "/big");

    list.setDirectory(base);
    list.setDirectory(base + "/big");
    list.setDirectory(base + "/other"); // the read of big's subfolders is dropped
    QTest::qWait(100);
    QCOMPARE(texts(list.rows()).last(), QString("other"));
    QCOMPARE(list.RowPath(list.currentRow()), base + "/other");
}

void TestFolders::unreachableFolderRaisesDirError()
{
    QTemporaryDir tmp;
    TFolderListBox list(systemVolumes());
    list.setDirectory(tmp.path());
    const QString shown = list.Directory();
    QSignalSpy errors(&list, &TFolderListBox::OnDirError);
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    const QString missing = tmp.path() + "/no/such/folder";
    list.setDirectory(missing);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().at(0).toString(), missing);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(list.Directory(), shown);
    QCOMPARE(QDir::currentPath(), shown);
}

void TestFolders::otherCaseOfTheFolder_data()
{
    QTest::addColumn<bool>("sensitive");
    QTest::addColumn<bool>("deferred");
    QTest::newRow("names apart by case") << true << false;
    QTest::newRow("case-blind volume") << false << false;
    QTest::newRow("case-blind volume, rows deferred") << false << true;
}

void TestFolders::otherCaseOfTheFolder()
{
    // Another spelling of the shown folder is that folder where its volume is blind to case
    // (the one it is on now, also while the rows wait); elsewhere it is a folder of its own.
    QFETCH(bool, sensitive);
    QFETCH(bool, deferred);
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    QVERIFY(QDir(base).mkdir("Photos"));
    auto fake = std::make_shared<platform::FakeVolumes>();
    fake->volumes = {{"/", "", "/dev/sda1", "ext4", platform::VolumeKind::Fixed},
                     {base, "STICK", "/dev/sdb1", "vfat", platform::VolumeKind::Removable}};
    fake->cases = {{base, platform::VolumeCase{true, sensitive}}};
    TFolderListBox list(fake, nullptr, deferred);
    list.setDirectory(base + "/Photos");
    QCOMPARE(list.Directory(), base + "/Photos");
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    QSignalSpy errors(&list, &TFolderListBox::OnDirError);
    list.setDirectory(base + "/PHOTOS"); // no such name on disk
    QCOMPARE(errors.count(), sensitive ? 1 : 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(list.Directory(), base + "/Photos");
}

void TestFolders::hiddenFolders()
{
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir(".config"));
    QVERIFY(QDir(tmp.path()).mkdir("shown"));
    TFolderListBox list(systemVolumes());
    list.setDirectory(tmp.path());
    auto subs = [&] {
        QStringList out;
        for (const TFolderRow& r : list.rows())
            if (r.kind == TFolderRowKind::Closed)
                out << r.text;
        return out;
    };
    QCOMPARE(subs(), QStringList({"shown"}));
    list.setShowHiddenDirs(true);
    QCOMPARE(subs(), QStringList({"shown"})); // takes effect at the rebuild
    list.Rebuild();
    QCOMPARE(subs(), QStringList({".config", "shown"}));
    QCOMPARE(ListSubfolders(tmp.path(), false, true), QStringList({"shown"}));
}

void TestFolders::deferredRowsAreThoseOfTheLastMove()
{
    // Made deferred, the list scans nothing while it moves and rebuilds; undeferred, it shows
    // the last folder as a list made there does: rows, current row, scroll position.
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    const QString deep = base + "/a/b/c/d/e/f/g";
    QVERIFY(QDir(base).mkpath("a/b/c/d/e/f/g/sub"));
    QVERIFY(QDir(deep).mkdir(".hidden"));
    TFolderListBox list(systemVolumes(), nullptr, true);
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    QCOMPARE(list.count(), 0);
    list.setDirectory(base);
    list.setDirectory(deep);
    list.setShowHiddenDirs(true);
    list.Rebuild();
    QCOMPARE(changes.count(), 3);
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.Directory(), deep);
    list.setRowsDeferred(false);
    QCOMPARE(texts(list.rows()).mid(list.rows().size() - 3), QStringList({"g", ".hidden", "sub"}));
    QCOMPARE(list.count(), int(list.rows().size()));
    QCOMPARE(changes.count(), 3);

    TFolderListBox direct(systemVolumes()); // in the current folder, deep
    direct.setShowHiddenDirs(true);
    direct.Rebuild();
    QCOMPARE(texts(list.rows()), texts(direct.rows()));
    QCOMPARE(list.currentRow(), CurrentFolderRow(list.rows()));
    QCOMPARE(direct.currentRow(), list.currentRow());
    for (TFolderListBox* l : {&list, &direct}) {
        l->resize(200, 3 * l->rowHeight() + 2 * l->frameWidth());
        l->show();
        QVERIFY(QTest::qWaitForWindowExposed(l));
    }
    QTRY_VERIFY(list.verticalScrollBar()->value() > 0); // the current row, far down, shows
    QCOMPARE(list.verticalScrollBar()->value(), direct.verticalScrollBar()->value());
}

void TestFolders::openRowWithKeyAndMouse()
{
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    QVERIFY(QDir(base).mkpath("x/y"));
    TFolderListBox list(systemVolumes());
    list.setDirectory(base + "/x/y");
    list.resize(300, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy changes(&list, &TFolderListBox::OnChange);

    const int parent = CurrentFolderRow(list.rows()) - 1; // "x"
    list.setCurrentRow(parent);
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(list.Directory(), base + "/x");
    QCOMPARE(changes.count(), 1);

    QTRY_VERIFY(list.visualItemRect(list.item(0)).isValid()); // laid out after the rebuild
    const QRect first = list.visualItemRect(list.item(0));
    // A user's double click: press and release, then the double-click press.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(list.Directory(), QString("/"));
    QCOMPARE(list.rows()[0].kind, TFolderRowKind::Current);
    QCOMPARE(first.height(), list.rowHeight());
}

void TestFolders::driveItemTexts_data()
{
    using platform::VolumeKind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("text");
    // Labels and resources as stored; no empty brackets.
    QTest::newRow("fixed") << int(VolumeKind::Fixed) << "SYSTEM"
                           << "/dev/sda1"
                           << "/mnt/c [SYSTEM]";
    QTest::newRow("fixed without a label") << int(VolumeKind::Fixed) << ""
                                           << "/dev/sda1"
                                           << "/mnt/c";
    QTest::newRow("removable, no label read") << int(VolumeKind::Removable) << "STICK"
                                              << "/dev/sdb1"
                                              << "/mnt/c";
    QTest::newRow("cd without a disc label") << int(VolumeKind::CdRom) << ""
                                             << "/dev/sr0"
                                             << "/mnt/c";
    QTest::newRow("cd with a label") << int(VolumeKind::CdRom) << "Photos 2024"
                                     << "/dev/sr0"
                                     << "/mnt/c [Photos 2024]";
    QTest::newRow("network resource") << int(VolumeKind::Network) << ""
                                      << "//Server/Share"
                                      << "/mnt/c //Server/Share";
    QTest::newRow("network without resource") << int(VolumeKind::Network) << "Data"
                                              << ""
                                              << "/mnt/c [Data]";
    QTest::newRow("network with neither") << int(VolumeKind::Network) << ""
                                          << ""
                                          << "/mnt/c";
    QTest::newRow("ram disk") << int(VolumeKind::RamDisk) << ""
                              << "tmpfs"
                              << "/mnt/c";
}

void TestFolders::driveItemTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, device);
    QFETCH(QString, text);
    platform::Volume v{"/mnt/c", label, device, "x", static_cast<platform::VolumeKind>(kind)};
    QCOMPARE(DriveItemText(v), text);
}

void TestFolders::volumesListRootFirst()
{
    const auto volumes = platform::SystemVolumes().Mounted();
    QVERIFY(!volumes.isEmpty());
    QCOMPARE(volumes.first().root, QString("/"));
    for (const auto& v : volumes) {
        QVERIFY2(!v.root.startsWith("/proc") && !v.root.startsWith("/sys"), qPrintable(v.root));
        QVERIFY(QFileInfo(v.root).isDir());
    }
    TDriveSelector selector(systemVolumes());
    QCOMPARE(selector.count(), volumes.size());
    QCOMPARE(selector.itemData(0, TDriveSelector::kRootRole).toString(), QString("/"));
    QVERIFY(!selector.itemIcon(0).isNull());

    // The selector shows what its volumes give, texts as stored.
    auto fake = std::make_shared<platform::FakeVolumes>();
    fake->volumes = {{"/", "ROOT", "/dev/sda1", "ext4", platform::VolumeKind::Fixed},
                     {"/media/Stick", "", "/dev/sdb1", "vfat", platform::VolumeKind::Removable},
                     {"/srv/share", "", "//Server/Photos", "cifs", platform::VolumeKind::Network}};
    TDriveSelector shown(fake);
    QCOMPARE(shown.count(), 3);
    QCOMPARE(shown.itemText(0), QString("/ [ROOT]"));
    QCOMPARE(shown.itemText(1), QString("/media/Stick"));
    QCOMPARE(shown.itemText(2), QString("/srv/share //Server/Photos"));
    // The open list draws its items itself: "&" in a label is no accelerator there.
    shown.showPopup();
    QCOMPARE(shown.view()->itemDelegate()->metaObject()->className(), "QStyledItemDelegate");
    QCOMPARE(shown.view()->itemDelegate()->parent(), &shown);
    shown.hidePopup();
}

void TestFolders::selectorIconsStaySixteen()
{
    // The volume pictures are 16x16 whatever size the style gives small icons.
    class BigIcons : public QProxyStyle {
    public:
        int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override
        {
            return m == PM_SmallIconSize ? 20 : QProxyStyle::pixelMetric(m, o, w);
        }
    };
    auto fake = std::make_shared<platform::FakeVolumes>();
    TDriveSelector plain(fake);
    QCOMPARE(plain.iconSize(), QSize(16, 16));
    BigIcons big;
    plain.setStyle(&big);
    QCOMPARE(plain.iconSize(), QSize(16, 16));
    plain.setStyle(nullptr);
}

void TestFolders::driveErrorAndRetry()
{
    QTemporaryDir tmp;
    TFolderListBox list(systemVolumes());
    list.setDirectory(tmp.path());
    const QString shown = list.Directory();
    int asked = 0;
    connect(&list, &TFolderListBox::OnDriveError, this, [&](const QString& drive, bool& retry) {
        QCOMPARE(drive, QString("/no-such-volume"));
        retry = ++asked < 3; // Retry twice, then Cancel
    });
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    QVERIFY(!list.SetDrive("/no-such-volume"));
    QCOMPARE(asked, 3);
    QCOMPARE(list.Directory(), shown);
    QCOMPARE(changes.count(), 1); // rebuilt for the unchanged folder

    QVERIFY(list.SetDrive(platform::SystemVolumes().RootOf(shown))); // the current volume: nothing
    QCOMPARE(changes.count(), 1);
}

void TestFolders::selectorKeepsDriveOnFailure()
{
    // A listed volume that cannot be entered: the selector returns to the one before.
    auto fake = std::make_shared<platform::FakeVolumes>();
    fake->volumes = {{"/no-such-volume", "Gone", "/dev/sdz1", "ext4", platform::VolumeKind::Fixed}};
    TDriveSelector selector(fake);
    TFolderListBox list(fake);
    selector.setDirList(&list);
    QCOMPARE(list.DriveSelector(), &selector);
    const QString drive = selector.currentDrive();
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    QSignalSpy selectorChanges(&selector, &TDriveSelector::OnChange);
    selector.SetDrive(drive); // already current: nothing
    QCOMPARE(changes.count(), 0);
    QCOMPARE(selectorChanges.count(), 0);
    QCOMPARE(selector.count(), 2);
    QSignalSpy driveErrors(&list, &TFolderListBox::OnDriveError);
    selector.setCurrentIndex(1);
    emit selector.activated(1); // chosen by the user
    QCOMPARE(driveErrors.count(), 1);
    QCOMPARE(selectorChanges.count(), 1);
    QCOMPARE(selector.currentDrive(), drive);
    QCOMPARE(selector.itemData(selector.currentIndex(), TDriveSelector::kRootRole).toString(), drive);
    {
        TFolderListBox other(systemVolumes());
        selector.setDirList(&other);
        QCOMPARE(list.DriveSelector(), nullptr);
    }
    QCOMPARE(selector.DirList(), nullptr); // forgotten when destroyed
}

QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
