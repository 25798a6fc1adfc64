// The folder list and the volume selector: rows, row paths, indentation and drawn texts; moving
// between folders (resolution, errors, the process's current directory); hidden folders; the
// volume items and the drive change with its retry.
#include "browser/DriveItems.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/BrowserPictures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
} // namespace

class TestFolders : public QObject {
    Q_OBJECT
private slots:
    void threeLevelRows();
    void rootRows();
    void properCase_data();
    void properCase();
    void pictures();
    void movesAndKeepsCurrentDirectory();
    void unreachableFolderRaisesDirError();
    void hiddenFolders();
    void openRowWithKeyAndMouse();
    void driveItemTexts_data();
    void driveItemTexts();
    void volumesListRootFirst();
    void driveErrorAndRetry();
    void selectorKeepsDriveOnFailure();
};

void TestFolders::threeLevelRows()
{
    const QString dir = "/a/b/c";
    const auto rows = BuildFolderRows(dir, {"d", "E"});
    QCOMPARE(texts(rows), QStringList({"/", "a", "b", "c", "d", "E"}));
    const TFolderRowKind kinds[] = {TFolderRowKind::Open, TFolderRowKind::Open, TFolderRowKind::Open,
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

void TestFolders::properCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fold");
    QTest::addColumn<QString>("drawn");
    QTest::newRow("upper") << "WINDOWS" << false << "Windows";
    QTest::newRow("lower words") << "my docs" << false << "My Docs";
    QTest::newRow("mixed stays") << "McDonald Photos" << false << "McDonald Photos";
    QTest::newRow("bracketed label") << "/ [system]" << false << "/ [System]";
    QTest::newRow("all separators") << "a/b[c]d\\e" << false << "A/B[C]D\\E";
    QTest::newRow("folded volume") << "MiXed" << true << "Mixed";
    QTest::newRow("no letters") << "2024" << false << "2024";
}

void TestFolders::properCase()
{
    QFETCH(QString, text);
    QFETCH(bool, fold);
    QFETCH(QString, drawn);
    QCOMPARE(ProperCaseText(text, fold), drawn);
}

void TestFolders::pictures()
{
    for (const char* name : {"OPENFOLDER_95", "CLOSEDFOLDER_95", "CURRENTFOLDER_95", "FLOPPY_95", "FIXED_95",
                             "NETWORK_95", "CDROM_95", "RAM_95"}) {
        const QImage img(QString(":/browser/") + name);
        QVERIFY2(!img.isNull(), name);
        QCOMPARE(img.size(), QSize(16, 16));
        QVERIFY2(img.colorCount() <= 16 || img.convertToFormat(QImage::Format_Indexed8).colorCount() <= 16, name);
        const QImage drawn = BrowserPicture(name).toImage();
        QCOMPARE(qAlpha(drawn.pixel(0, 15)), 0); // the bottom-left colour is transparent
        QVERIFY(qAlpha(drawn.pixel(7, 7)) > 0 || qAlpha(drawn.pixel(8, 8)) > 0 || qAlpha(drawn.pixel(3, 10)) > 0);
    }
}

void TestFolders::movesAndKeepsCurrentDirectory()
{
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    QVERIFY(QDir(base).mkpath("one/two/three"));
    QVERIFY(QDir(base).mkpath("one/Beta"));
    QVERIFY(QDir(base).mkpath("one/alpha"));
    QFile(base + "/one/file.txt").open(QIODevice::WriteOnly);

    TFolderListBox list;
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

void TestFolders::unreachableFolderRaisesDirError()
{
    QTemporaryDir tmp;
    TFolderListBox list;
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

void TestFolders::hiddenFolders()
{
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir(".config"));
    QVERIFY(QDir(tmp.path()).mkdir("shown"));
    TFolderListBox list;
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

void TestFolders::openRowWithKeyAndMouse()
{
    QTemporaryDir tmp;
    const QString base = real(tmp.path());
    QVERIFY(QDir(base).mkpath("x/y"));
    TFolderListBox list;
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
    QTest::newRow("fixed") << int(VolumeKind::Fixed) << "SYSTEM" << "/dev/sda1" << "/mnt/c [system]";
    QTest::newRow("removable, no label read") << int(VolumeKind::Removable) << "STICK" << "/dev/sdb1" << "/mnt/c";
    QTest::newRow("cd without a disc label") << int(VolumeKind::CdRom) << "" << "/dev/sr0" << "/mnt/c []";
    QTest::newRow("network resource") << int(VolumeKind::Network) << "" << "//Server/Share" << "/mnt/c //server/share";
    QTest::newRow("network without resource") << int(VolumeKind::Network) << "Data" << "" << "/mnt/c [data]";
    QTest::newRow("ram disk") << int(VolumeKind::RamDisk) << "" << "tmpfs" << "/mnt/c []";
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
    const auto volumes = platform::MountedVolumes();
    QVERIFY(!volumes.isEmpty());
    QCOMPARE(volumes.first().root, QString("/"));
    for (const auto& v : volumes) {
        QVERIFY2(!v.root.startsWith("/proc") && !v.root.startsWith("/sys"), qPrintable(v.root));
        QVERIFY(QFileInfo(v.root).isDir());
    }
    TDriveSelector selector;
    QCOMPARE(selector.count(), volumes.size());
    QCOMPARE(selector.itemData(0, TDriveSelector::kRootRole).toString(), QString("/"));
    QVERIFY(!selector.itemIcon(0).isNull());
}

void TestFolders::driveErrorAndRetry()
{
    QTemporaryDir tmp;
    TFolderListBox list;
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

    QVERIFY(list.SetDrive(platform::VolumeRootOf(shown))); // the current volume: nothing
    QCOMPARE(changes.count(), 1);
}

void TestFolders::selectorKeepsDriveOnFailure()
{
    TDriveSelector selector;
    TFolderListBox list;
    selector.setDirList(&list);
    QCOMPARE(list.DriveSelector(), &selector);
    const QString drive = selector.currentDrive();
    QSignalSpy changes(&list, &TFolderListBox::OnChange);
    QSignalSpy selectorChanges(&selector, &TDriveSelector::OnChange);
    selector.SetDrive(drive); // already current: nothing
    QCOMPARE(changes.count(), 0);
    QCOMPARE(selectorChanges.count(), 0);
    selector.SetDrive("/no-such-volume");
    QCOMPARE(selectorChanges.count(), 1);
    QCOMPARE(selector.currentDrive(), drive);
    QCOMPARE(selector.itemData(selector.currentIndex(), TDriveSelector::kRootRole).toString(), drive);
    {
        TFolderListBox other;
        selector.setDirList(&other);
        QCOMPARE(list.DriveSelector(), nullptr);
    }
    QCOMPARE(selector.DirList(), nullptr); // forgotten when destroyed
}

QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
