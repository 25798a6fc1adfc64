// The menu table and the toolbar as real Qt widgets on the offscreen platform.
#include "app/MainLayout.h"
#include "app/MenuTable.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"

#include <QAction>
#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>

using namespace app;

class TestChrome : public QObject {
    Q_OBJECT
private slots:
    void tableIsConsistent()
    {
        QSet<QString> names;
        QSet<QString> submenus{"MainMenu", "ImagePopupMenu", "FileListMenu"};
        for (const MenuItemSpec& item : MenuItems()) {
            QVERIFY2(!names.contains(item.name), item.name);
            names.insert(item.name);
            QVERIFY2(submenus.contains(item.parent), item.name); // parents come first
            if (item.flags & kSubmenu)
                submenus.insert(item.name);
        }
    }

    void menusCarryCaptionsAndShortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("convert") << "ConvertItem" << "C&onvert to..." << "Ctrl+N";
        QTest::newRow("close") << "CloseOpenFileItem" << "C&lose open file" << "Ctrl+X";
        QTest::newRow("browser") << "BrowserItem" << "&Browser" << "Ctrl+W";
        QTest::newRow("full screen") << "FullScreenItem" << "F&ull screen" << "Ctrl+U";
        QTest::newRow("refresh") << "mRefreshDirItem" << "&Refresh Directory" << "F5";
        QTest::newRow("options") << "OptionsItem" << "&Options..." << "Ctrl+O";
        QTest::newRow("copy") << "CopyItem" << "&Copy" << "Ctrl+C";
        QTest::newRow("auto size") << "AutoSizeItem" << "&Auto Size" << "Ctrl+Z";
        QTest::newRow("tile") << "TileItem" << "&Tile" << "Ctrl+T";
        QTest::newRow("quick filter") << "QuickFilterItem" << "&QuickFilter..." << "Ctrl+F";
        QTest::newRow("icon libs") << "ShowIconLibsItem" << "Show Icon Libraries Only" << "Ctrl+F6";
        QTest::newRow("add bookmark") << "AddBMItem" << "&Add bookmark" << "Ctrl+D";
        QTest::newRow("configure") << "ConfigureBMItem" << "&Configure..." << "Ctrl+B";
        QTest::newRow("rotate") << "Rotate90Item" << "Rotate &90\u00b0 Clockwise" << "";
        QTest::newRow("slide show") << "SlideShowItem" << "&Run slide show" << "";
    }
    void menusCarryCaptionsAndShortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        QAction* a = menus.action(name);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), shortcut);
    }

    void mainMenuOrderAndStates()
    {
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        QStringList tops;
        for (QAction* a : w.menuBar()->actions())
            tops << a->text();
        QCOMPARE(tops, QStringList({"&File", "&View", "&Image", "Fi&lter", "&Bookmarks", "&Help"}));
        for (const char* on : {"BrowserItem", "ToolbarItem", "StatusbarItem"})
            QVERIFY(menus.action(on)->isChecked());
        QVERIFY(!menus.action("StretchItem")->isChecked());
        QVERIFY(menus.action("QuickFilterItem")->property("laidOutHidden").toBool());
        QVERIFY(!menus.menu("FilterMenu")->actions().contains(menus.action("QuickFilterItem")));
        QVERIFY(!menus.action("SaveLocalesItem")->isVisible());
        QVERIFY(!menus.action("FilterSep")->isVisible());
        QVERIFY(!menus.action("ConvertItem")->isEnabled()); // pending: the conversion dialog
        QStringList popup;
        for (QAction* a : menus.menu("ImagePopupMenu")->actions())
            popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(popup, QStringList({"&Copy", "-", "Co&nvert to...", "-", "Rotate &90\u00b0 Clockwise",
                                     "Rotate 18&0\u00b0", "&Flip", "-", "Next frame (page)",
                                     "Previous frame (page)"}));
    }

    // A hidden item's shortcut still reaches it (Ctrl+F and the quick filter).
    void hiddenItemShortcutStillWorks()
    {
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        QAction* quick = menus.action("QuickFilterItem");
        quick->setEnabled(true);
        QSignalSpy spy(quick, &QAction::triggered);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(spy.count(), 1);
        quick->setEnabled(false);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(spy.count(), 1);
    }

    void sortItemsAllowNone()
    {
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        QVERIFY(menus.action("byNameItem")->isChecked());
        menus.action("bySizeItem")->setChecked(true);
        QVERIFY(!menus.action("byNameItem")->isChecked());
        menus.action("bySizeItem")->setChecked(false);
        for (const char* n : {"byNameItem", "bySizeItem", "byTypeItem", "byDateItem"})
            QVERIFY(!menus.action(n)->isChecked());
    }

    void layoutPositions_data()
    {
        QTest::addColumn<bool>("flat");
        QTest::addColumn<QList<int>>("x");
        // Browse, Back, Forward, S1, Copy, Stretch, AutoSize, Tile, Animate, S2, Prev, Next,
        // Slide, Full, S3, Filter, Bookmarks, S4, Options
        QTest::newRow("flat") << true
            << QList<int>{6, 33, 71, 111, 117, 142, 167, 192, 217, 246, 252, 277, 302, 327, 356, 362, 398, 436, 442};
        // Raised: separators hidden take no room; Back and Forward 38 wide.
        QTest::newRow("raised") << false
            << QList<int>{6, 33, 73, -1, 115, 140, 165, 190, 215, -1, 244, 269, 294, 319, -1, 348, 384, -1, 422};
    }
    void layoutPositions()
    {
        QFETCH(bool, flat);
        QFETCH(QList<int>, x);
        std::vector<bool> visible;
        std::vector<int> widths;
        for (const ToolButtonSpec& s : ToolButtons()) {
            visible.push_back(s.kind != ToolKind::Separator || flat);
            widths.push_back(ToolButtonWidth(s, flat));
        }
        const std::vector<int> got = LayoutToolbarPositions(visible, widths);
        QCOMPARE(QList<int>(got.begin(), got.end()), x);
    }

    void layoutWithoutBrowseAndBack()
    {
        std::vector<bool> visible(ToolButtons().size(), true);
        std::vector<int> widths;
        for (const ToolButtonSpec& s : ToolButtons())
            widths.push_back(ToolButtonWidth(s, true));
        visible[0] = visible[1] = false;
        const std::vector<int> x = LayoutToolbarPositions(visible, widths);
        QCOMPARE(x[0], -1);
        QCOMPARE(x[1], -1);
        QCOMPARE(x[2], 10); // 6, then 4 because Back is hidden
    }

    void toolbarWidget()
    {
        TToolbar bar;
        bar.resize(600, kToolPanelHeight);
        bar.show();
        QCOMPARE(bar.height(), 34);
        QStringList hints;
        for (const ToolButtonSpec& s : ToolButtons())
            if (s.kind != ToolKind::Separator)
                hints << bar.button(s.name)->toolTip();
        QCOMPARE(hints, QStringList({"File browser on/off", "Back", "Forward", "Copy", "Stretch",
                                     "Auto Size", "Tile", "Animate GIFs", "Previous", "Next",
                                     "Run slide show", "Full Screen", "Filter", "Bookmarks", "Options"}));
        QToolButton* back = bar.button("BackwardBtn");
        QCOMPARE(back->geometry(), QRect(33, 5, 36, 25));
        QCOMPARE(back->popupMode(), QToolButton::MenuButtonPopup);
        QVERIFY(bar.button("TileBtn")->isCheckable());
        QVERIFY(!bar.button("CopyBtn")->isCheckable());
        QVERIFY(back->autoRaise());
        QVERIFY(!back->icon().isNull());

        // Raised: wider Back and Forward, no separators, the others stay where they were.
        const QPoint copyAt = bar.button("CopyBtn")->pos();
        bar.setFlat(false);
        QCOMPARE(back->width(), 38);
        QVERIFY(!back->autoRaise());
        QVERIFY(bar.separator("S2")->isHidden());
        QCOMPARE(bar.button("CopyBtn")->pos(), copyAt);
        bar.LayoutToolbar();
        QCOMPARE(bar.button("CopyBtn")->x(), 115);
    }

    void statusBarPanels()
    {
        TStatusBar bar;
        bar.resize(880, 19);
        bar.show();
        QCOMPARE(bar.height(), 19);
        QCOMPARE(bar.panelWidth(0), 440);
        QCOMPARE(bar.panelWidth(3), 255);
        bar.resize(1000, 19);
        QCOMPARE(bar.panelWidth(0), 560);
        StatusTexts t;
        t.bold = true;
        t.panel[0] = "<b>not markup</b>";
        bar.setTexts(t);
        QVERIFY(bar.findChild<QLabel*>("StatusPanel0")->font().bold());
        QCOMPARE(bar.findChild<QLabel*>("StatusPanel0")->textFormat(), Qt::PlainText);
        t.bold = false;
        bar.setTexts(t);
        QVERIFY(!bar.findChild<QLabel*>("StatusPanel1")->font().bold());
    }

    void paneSizesAndMinimums()
    {
        TMainLayout layout(new QWidget, new QWidget, new QWidget, new QWidget);
        layout.resize(800, 600);
        layout.setWDiv(156);
        layout.setHDiv(168);
        layout.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layout));
        QCOMPARE(layout.BrowsePanel()->width(), 156);
        QCOMPARE(layout.verticalSplitter()->handleWidth(), 3);
        QCOMPARE(layout.horizontalSplitter()->handleWidth(), 4);
        QCOMPARE(layout.horizontalSplitter()->widget(1)->height(), 168);
        // Neither side of either splitter below its minimum.
        layout.verticalSplitter()->setSizes({20, 780});
        QCOMPARE(layout.BrowsePanel()->width(), 100);
        layout.verticalSplitter()->setSizes({780, 20});
        QCOMPARE(layout.ViewPanel()->width(), 100);
        layout.horizontalSplitter()->setSizes({10, 590});
        QVERIFY(layout.horizontalSplitter()->widget(0)->height() >= 90);
        // Hiding the browser keeps WDiv; growing the window grows the view pane only.
        layout.setWDiv(200);
        layout.setBrowserVisible(false);
        QCOMPARE(layout.WDiv(), 200);
        layout.resize(900, 600);
        layout.setBrowserVisible(true);
        QTRY_COMPARE(layout.BrowsePanel()->width(), 200);
    }
};

QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
