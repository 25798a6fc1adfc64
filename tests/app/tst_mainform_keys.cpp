// The real main window's keys, mouse and full-screen hand-over on the offscreen platform: what
// the key map, the picture mouse and the full-screen command do once TMainForm runs them.
#include "Fixture.h"

#include "app/FolderHistoryCommands.h"
#include "app/Main.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "config/MessageTable.h"
#include "fullscreen/FullScreen.h"
#include "imaging/CrPanel.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "widgets/MRUManager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

using app::TMainForm;
using platform::Setting;
using fullscreen::TFullScreenForm;

class TestMainFormKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escapeByTheSetting_data();
    void escapeByTheSetting();
    void filtersFromAnyPane();
    void f4ThenF3WithCheckMarks();
    void altDownOnTheLastRow();
    void historyThroughTheFolderTree();
    void bookmarksFromTheSettingsFile();
    void doubleClickRunsFullScreenAndEscReturns();
    void fullScreenStepsAreTakenBack();
    void fullScreenLeavesOutIconLibraries();
    void slideShowMovesIntoFullScreen();
    void fullScreenFolderChangeIsTakenBack();
    void fullScreenStartWithAndWithoutExit_data();
    void fullScreenStartWithAndWithoutExit();

private:
    std::unique_ptr<TMainForm> make(QStringList args, const QString& ini = {});
    QWidget* pane(TMainForm& f, const QString& name) const;
    QTemporaryDir pics_;
};

void TestMainFormKeys::initTestCase()
{
    QVERIFY(pics_.isValid());
    QVERIFY(MakePictureFolder(pics_));
    QVERIFY(QDir(pics_.path()).mkdir("sub"));
}

std::unique_ptr<TMainForm> TestMainFormKeys::make(QStringList args, const QString& ini)
{
    return MakeMainForm(std::move(args), ini);
}

QWidget* TestMainFormKeys::pane(TMainForm& f, const QString& name) const
{
    if (name == "file list")
        return f.fileList()->currentView();
    if (name == "folder tree")
        return f.dirTree();
    return f.imgPanel();
}

// QTest leaves the modifier held after a shortcut; a plain release clears it.
static void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    PressKey(w, key, mods);
    if (mods)
        QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Control, {});
}

void TestMainFormKeys::escapeByTheSetting_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<int>("setting");
    for (const char* p : {"file list", "folder tree", "picture"})
        for (int on : {1, 0})
            QTest::addRow("%s, CloseOnEscape %d", p, on) << QString(p) << on;
}

void TestMainFormKeys::escapeByTheSetting()
{
    QFETCH(QString, pane);
    QFETCH(int, setting);
    auto w = make({pics_.path(), "/ds"}, QString("[Common]\nCloseOnEscape=%1\n").arg(setting));
    QCOMPARE(w->flag(Setting::CloseOnEscape), setting == 1);
    this->pane(*w, pane)->setFocus();
    QTRY_VERIFY(this->pane(*w, pane)->hasFocus());
    press(w.get(), Qt::Key_Escape);
    QCOMPARE(w->isVisible(), setting == 0);
}

void TestMainFormKeys::filtersFromAnyPane()
{
    auto w = make({pics_.path(), "/ds"});
    const QString masks[] = {
        "*.*",
        "",
        "*.arw;*.avif;*.bmp;*.cr2;*.cr3;*.dng;*.emf;*.eps;*.gif;*.heic;*.heif;*.jpe;*.jpeg;*.jpg;*.jxl;*.nef;*.orf;*.pcd;*.pcx;*.png;*.raf;*.rw2;*.svg;*.tga;*.tif;*.tiff;*.webp;*.wmf",
        "*.ico",
        "*.ani;*.cur",
        "*.dll;*.exe;*.icl"};
    for (const char* p : {"file list", "folder tree", "picture"}) {
        pane(*w, p)->setFocus();
        QTRY_VERIFY(pane(*w, p)->hasFocus());
        for (int i = 0; i < 6; ++i) {
            w->fileList()->setMask("*.none");
            press(w.get(), Qt::Key(Qt::Key_F1 + i), Qt::ControlModifier);
            QStringList exts = w->text(Setting::Exts).split(';', Qt::SkipEmptyParts);
            exts.sort();
            const QString expected = i == 1 ? exts.join(';') : masks[i];
            QVERIFY2(w->fileList()->Mask() == expected,
                     qPrintable(QString("Ctrl+F%1 in %2: %3").arg(i + 1).arg(p, w->fileList()->Mask())));
        }
    }
}

void TestMainFormKeys::f4ThenF3WithCheckMarks()
{
    auto w = make({pics_.path(), "/ds"});
    const app::MenuId items[] = {app::MenuId::ToolbarItem, app::MenuId::StatusbarItem, app::MenuId::BrowserItem};
    press(w.get(), Qt::Key_F4);
    QVERIFY(w->toolbar()->isHidden());
    QVERIFY(w->statusBar()->isHidden());
    QVERIFY(w->browsePanel()->isHidden());
    for (app::MenuId item : items)
        QVERIFY2(!w->menus().action(item)->isChecked(), app::MenuItem(item).name);
    QVERIFY(!w->toolbar()->button(app::ToolId::BrowseBtn)->isChecked());
    press(w.get(), Qt::Key_F3);
    QVERIFY(!w->toolbar()->isHidden());
    QVERIFY(!w->statusBar()->isHidden());
    QVERIFY(!w->browsePanel()->isHidden());
    for (app::MenuId item : items)
        QVERIFY2(w->menus().action(item)->isChecked(), app::MenuItem(item).name);
    QTRY_VERIFY(w->imgPanel()->hasFocus());
}

void TestMainFormKeys::altDownOnTheLastRow()
{
    auto w = make({pics_.filePath("d.bmp"), "/ds"});
    w->fileList()->setMask("*.png;*.bmp");
    const int last = w->fileList()->ItemCount() - 1;
    w->fileList()->SelectItem(last);
    QVERIFY(WaitForPictures(*w));
    QCOMPARE(w->fileInfo().FileName, pics_.filePath("d.bmp"));
    w->fileList()->currentView()->setFocus();
    press(w.get(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(w->fileList()->ItemIndex(), last);
    QCOMPARE(w->fileInfo().FileName, pics_.filePath("d.bmp"));
    press(w.get(), Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(w->fileList()->ItemIndex(), last - 1);
    QCOMPARE(w->fileInfo().FileName, pics_.filePath("c.png"));
}

void TestMainFormKeys::historyThroughTheFolderTree()
{
    auto w = make({pics_.path(), "/ds"});
    // The command line's folder is no step of its own.
    QVERIFY(w->history()->History().back().Empty());
    w->dirTree()->setDirectory(pics_.filePath("sub"));
    QCOMPARE(w->history()->History().back().items(), QStringList({pics_.path()}));
    QVERIFY(w->toolbar()->button(app::ToolId::BackwardBtn)->isEnabled());
    press(w.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(w->Directory(), pics_.path());
    QCOMPARE(w->history()->History().forward().items(), QStringList({pics_.filePath("sub")}));
    QVERIFY(w->toolbar()->button(app::ToolId::ForwardBtn)->isEnabled());
    QVERIFY(w->windowTitle().endsWith(pics_.path()));
}

void TestMainFormKeys::bookmarksFromTheSettingsFile()
{
    QString ini = "[Bookmarks]\n";
    for (int i = 21; i >= 0; --i) // file order does not matter, the key numbers do
        ini += QString("Item_%1=%2\n").arg(i).arg(i == 9 ? pics_.filePath("sub") : QString("/b%1").arg(i));
    auto w = make({pics_.path(), "/ds"}, ini);
    const QStringList items = w->bmManager()->items();
    QCOMPARE(items.size(), 20);
    QCOMPARE(items.first(), QString("/b0"));
    QCOMPARE(items.last(), QString("/b19"));
    QVERIFY(!w->menus().action(app::MenuId::AddBMItem)->isEnabled());
    const QList<QAction*> menu = w->menus().menu(app::MenuId::BookmarksMenu)->actions();
    QCOMPARE(menu.size(), 3 + 20);
    QCOMPARE(menu.at(3)->text(), QString("&1 /b0"));
    QCOMPARE(menu.at(12)->text(), "&A " + pics_.filePath("sub"));
    // The tenth goes to its folder; the history records the change.
    menu.at(12)->trigger();
    QCOMPARE(w->Directory(), pics_.filePath("sub"));
    QCOMPARE(w->history()->History().back().items(), QStringList({pics_.path()}));
}

void TestMainFormKeys::doubleClickRunsFullScreenAndEscReturns()
{
    auto w = make({pics_.filePath("b.png"), "/ds"});
    w->fileList()->setMask("*.png;*.bmp;*.exe");
    w->fileList()->SelectItem(w->fileList()->FindItem("b.png")); // the re-read dropped the selection
    int runs = 0;
    WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& form) {
        ++runs;
        QCOMPARE(form.List().files(), QStringList({"a.png", "b.png", "c.png", "d.bmp"}));
        QCOMPARE(form.List().currentPath(), pics_.filePath("b.png"));
        QVERIFY(!form.ImgPanel()->Picture().empty());              // the main window's picture, not re-read
        QVERIFY(!form.PopupMenu()->actions().last()->isVisible()); // no Exit: not stand-alone
        QTest::keyClick(&form, Qt::Key_Space);                     // no slide show: nothing
        QVERIFY(!form.Paused());
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QTest::mouseDClick(w->imgPanel(), Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(runs, 1);
    QCOMPARE(w->fileList()->SelectedName(), QString("b.png"));
    QCOMPARE(w->fileInfo().FileName, pics_.filePath("b.png"));
    QVERIFY(w->isVisible());
}

void TestMainFormKeys::fullScreenStepsAreTakenBack()
{
    auto w = make({pics_.filePath("c.png"), "/ds"});
    w->fileList()->setMask("*.png");
    w->fileList()->SelectItem(w->fileList()->FindItem("c.png"));
    WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& form) {
        QTest::keyClick(&form, Qt::Key_Down); // the last entry: nothing
        QCOMPARE(form.List().index(), 2);
        QTest::keyClick(&form, Qt::Key_Up);
        const QList<QAction*> items = form.PopupMenu()->actions();
        items.at(6)->trigger();        // "Stretch"
        items.at(8)->trigger();        // "&Tile"
        form.ImgPanel()->OnDblClick(); // back to normal mode
    });
    QVERIFY(!w->flag(Setting::FS_StretchImage) && !w->flag(Setting::FS_TileImage));
    w->menus().action(app::MenuId::FullScreenItem)->trigger();
    QVERIFY(WaitForPictures(*w));
    QCOMPARE(w->fileList()->SelectedName(), QString("b.png"));
    QCOMPARE(w->fileInfo().FileName, pics_.filePath("b.png")); // the selection opened it
    QVERIFY(w->flag(Setting::FS_StretchImage));
    QVERIFY(w->flag(Setting::FS_TileImage));
    QVERIFY(!w->flag(Setting::FS_AutoSizeImage));
}

void TestMainFormKeys::fullScreenLeavesOutIconLibraries()
{
    // An icon library before the selected row must not shift the full-screen position.
    QTemporaryDir dir;
    QVERIFY(MakePictureFolder(dir));
    QVERIFY(QFile::copy(dir.filePath("tool.exe"), dir.filePath("0first.exe")));
    auto w = make({dir.filePath("c.png"), "/ds"}, "[Common]\nExts=*.png;*.exe;\n");
    QCOMPARE(w->fileList()->SelectedName(), QString("c.png"));
    QCOMPARE(w->fileList()->ItemIndex(), 3);
    WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& form) {
        QCOMPARE(form.List().files(), QStringList({"a.png", "b.png", "c.png"}));
        QCOMPARE(form.List().index(), 2);
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    w->ShowFullScreen(false, false);
    QCOMPARE(w->fileList()->SelectedName(), QString("c.png"));
}

void TestMainFormKeys::slideShowMovesIntoFullScreen()
{
    // One picture, random order, a running show: the main window's show stops and the full-screen
    // window runs its own, which can only ever pick that one entry.
    QTemporaryDir dir;
    QVERIFY(MakePictureFolder(dir));
    auto w = make({dir.filePath("c.png"), "/ds"}, "[Common]\nExts=*.png;*.exe;\n[Image]\nRandomOrder=1\n");
    w->fileList()->setMask("c.png;*.exe");
    w->fileList()->SelectItem(w->fileList()->FindItem("c.png"));
    w->SetSlideShow(true);
    QVERIFY(w->SlideShowRunning());
    bool mainShowStopped = false;
    WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& form) {
        mainShowStopped = !w->SlideShowRunning();
        QVERIFY(form.SlideShow());
        QVERIFY(form.RandomOrder());
        QCOMPARE(form.List().files(), QStringList({"c.png"}));
        for (double r : {0.0, 0.5, 0.99}) {
            form.SetRandom([r] { return r; });
            form.SlideTimerTimer();
            QCOMPARE(form.List().index(), 0);
            QTRY_VERIFY(!form.Loading()); // read on the window's worker
            QCOMPARE(form.Info().FileName, dir.filePath("c.png"));
        }
        QTest::keyClick(&form, Qt::Key_Space);
        QVERIFY(form.Paused());
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    QTest::mouseDClick(w->imgPanel(), Qt::LeftButton, {}, QPoint(30, 30));
    QVERIFY(mainShowStopped);
    QVERIFY(!w->SlideShowRunning()); // the show went into the full-screen window and ended there
    QCOMPARE(w->fileList()->SelectedName(), QString("c.png"));
}

void TestMainFormKeys::fullScreenFolderChangeIsTakenBack()
{
    QTemporaryDir dir;
    QVERIFY(MakePictureFolder(dir));
    QVERIFY(QDir(dir.path()).mkdir("other"));
    QVERIFY(QFile::copy(dir.filePath("c.png"), dir.filePath("other/x.png")));
    auto w = make({dir.filePath("b.png"), "/ds"});
    WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& form) {
        // A shell open request while the full-screen window is active moves it to that folder.
        form.OpenRequest({QString("Open(\"%1\")").arg(dir.filePath("other/x.png"))});
        QTRY_VERIFY(!form.Loading());
        QCOMPARE(form.Info().FileName, dir.filePath("other/x.png"));
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    w->ShowFullScreen(false, false);
    QVERIFY(WaitForPictures(*w));
    QCOMPARE(w->Directory(), dir.filePath("other"));
    QCOMPARE(w->fileList()->SelectedName(), QString("x.png"));
    QCOMPARE(w->fileInfo().FileName, dir.filePath("other/x.png"));
    // Recorded in the history like any other change of folder.
    QCOMPARE(w->history()->History().back().items(), QStringList({dir.path()}));
}

void TestMainFormKeys::fullScreenStartWithAndWithoutExit_data()
{
    QTest::addColumn<bool>("exit");
    QTest::newRow("Esc: Exit shown, so the program ends") << true;
    QTest::newRow("Normal mode: the main window shows") << false;
}

void TestMainFormKeys::fullScreenStartWithAndWithoutExit()
{
    QFETCH(bool, exit);
    int runs = 0;
    WhenShown<TFullScreenForm>(this, [&](TFullScreenForm& form) {
        ++runs;
        QVERIFY(form.PopupMenu()->actions().last()->isVisible()); // stand-alone offers Exit
        QCOMPARE(form.List().folder(), pics_.path() + "/");
        if (exit) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            QTest::keyClick(&form, Qt::Key_Down);
            form.ImgPanel()->OnDblClick();
        }
    });
    auto w = make({pics_.filePath("a.png"), "/ds"}, "[Common]\nFullScreenStartUp=1\n");
    QCOMPARE(runs, 1);
    QCOMPARE(w->quietExit(), exit);
    if (!exit) {
        QVERIFY(!w->fullScreenStart());
        QCOMPARE(w->fileList()->SelectedName(), QString("b.png"));
    }
}

QTEST_MAIN(TestMainFormKeys)
#include "tst_mainform_keys.moc"
