// The menu table and the toolbar as real Qt widgets on the offscreen platform.
#include "app/KeyTable.h"
#include "app/MainLayout.h"
#include "app/MenuSet.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/FileListModel.h"
#include "config/MessageTable.h"

#include <QAction>
#include <QHash>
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
        QSet<app::MenuId> menusSoFar{app::MenuId::MenuBar};
        for (const MenuItemSpec& item : MenuItems()) {
            QVERIFY2(menusSoFar.contains(item.parent), item.name); // parents come first
            if (item.flags & (kSubmenu | kRoot))
                menusSoFar.insert(item.id);
        }
        // Every id has its action, every submenu and pop-up its menu, every tool id its control.
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        for (const MenuItemSpec& item : MenuItems()) {
            if (item.id == app::MenuId::MenuBar)
                continue;
            QVERIFY2(menus.action(item.id), item.name);
            QCOMPARE(menus.menu(item.id) != nullptr, bool(item.flags & (kSubmenu | kRoot)));
            QObject* named = item.flags & kRoot ? static_cast<QObject*>(menus.menu(item.id)) : menus.action(item.id);
            QCOMPARE(named->objectName(), QString(item.name));
        }
        TToolbar bar;
        for (const ToolButtonSpec& s : ToolButtons()) {
            QWidget* control =
                s.kind == ToolKind::Separator ? static_cast<QWidget*>(bar.separator(s.id)) : bar.button(s.id);
            QVERIFY2(control, s.name);
            QCOMPARE(control->objectName(), QString(s.name));
        }
    }

    void menusCarryCaptionsAndShortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("convert") << "ConvertItem"
                                 << "C&onvert to..."
                                 << "Ctrl+N";
        QTest::newRow("close") << "CloseOpenFileItem"
                               << "C&lose open file"
                               << "Ctrl+X";
        QTest::newRow("browser") << "BrowserItem"
                                 << "&Browser"
                                 << "Ctrl+W";
        QTest::newRow("full screen") << "FullScreenItem"
                                     << "F&ull screen"
                                     << "Ctrl+U";
        QTest::newRow("refresh") << "mRefreshDirItem"
                                 << "&Refresh Directory"
                                 << "F5";
        QTest::newRow("options") << "OptionsItem"
                                 << "&Options..."
                                 << "Ctrl+O";
        QTest::newRow("copy") << "CopyItem"
                              << "&Copy"
                              << "Ctrl+C";
        QTest::newRow("auto size") << "AutoSizeItem"
                                   << "&Auto Size"
                                   << "Ctrl+Z";
        QTest::newRow("tile") << "TileItem"
                              << "&Tile"
                              << "Ctrl+T";
        QTest::newRow("quick filter") << "QuickFilterItem"
                                      << "&QuickFilter..."
                                      << "Ctrl+F";
        QTest::newRow("icon libs") << "ShowIconLibsItem"
                                   << "Show Icon Libraries Only"
                                   << "Ctrl+F6";
        QTest::newRow("add bookmark") << "AddBMItem"
                                      << "&Add bookmark"
                                      << "Ctrl+D";
        QTest::newRow("configure") << "ConfigureBMItem"
                                   << "&Configure..."
                                   << "Ctrl+B";
        QTest::newRow("rotate") << "Rotate90Item"
                                << "Rotate &90\u00b0 Clockwise"
                                << "Ctrl+R";
        QTest::newRow("rotate left") << "Rotate270Item"
                                     << "Rotate 90\u00b0 Counter-c&lockwise"
                                     << "Ctrl+L";
        QTest::newRow("rotate 180") << "Rotate180Item"
                                    << "Rotate 18&0\u00b0"
                                    << "Ctrl+Shift+R";
        QTest::newRow("flip") << "FlipItem"
                              << "&Flip"
                              << "Ctrl+Shift+V";
        QTest::newRow("mirror") << "MirrorItem"
                                << "&Mirror"
                                << "Ctrl+Shift+H";
        QTest::newRow("next frame") << "NextFrameItem"
                                    << "Next frame (page)"
                                    << "F8";
        QTest::newRow("previous frame") << "PrevFrameItem"
                                        << "Previous frame (page)"
                                        << "F7";
        QTest::newRow("zoom in") << "ZoomInItem"
                                 << "Zoom &in"
                                 << "Ctrl++";
        QTest::newRow("zoom out") << "ZoomOutItem"
                                  << "Zoo&m out"
                                  << "Ctrl+-";
        QTest::newRow("actual size") << "ActualSizeItem"
                                     << "&Actual size"
                                     << "Ctrl+0";
        QTest::newRow("keep zoom") << "KeepZoomItem"
                                   << "&Keep zoom"
                                   << "";
        QTest::newRow("slide show") << "SlideShowItem"
                                    << "&Run slide show"
                                    << "";
    }
    void menusCarryCaptionsAndShortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        const auto spec =
            std::find_if(MenuItems().begin(), MenuItems().end(), [&](const MenuItemSpec& i) { return name == i.name; });
        QVERIFY(spec != MenuItems().end());
        QAction* a = menus.action(spec->id);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), shortcut);
    }

    // Captions and hints are read from the message table when the window is built.
    void captionsAndHintsComeFromTheMessageTable()
    {
        const int exit = int(config::Msg::ExitItem), stretch = int(config::Msg::StretchBtn),
                  name = int(config::Msg::ColName);
        config::SetMessageText(exit, "&Beenden");
        config::SetMessageText(stretch, "Strecken");
        config::SetMessageText(name, "Dateiname");
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        TToolbar bar;
        browser::TqFileListModel model;
        const QString exitText = menus.action(app::MenuId::ExitItem)->text();
        const QString hint = bar.button(app::ToolId::StretchBtn)->toolTip();
        const QString title = model.headerData(browser::clName, Qt::Horizontal, Qt::DisplayRole).toString();
        for (int i : {exit, stretch, name})
            config::SetMessageText(i, config::DefaultMessageText(i));
        QCOMPARE(exitText, QString("&Beenden"));
        QCOMPARE(hint, QString("Strecken"));
        QVERIFY(title.startsWith("Dateiname"));
        // Items the table has no text for keep their fixed captions.
        QCOMPARE(menus.action(app::MenuId::DetailsItem)->text(), QString("De&tails"));
    }

    // A key serves one item only, and none of the window-wide keys: with both, Qt would run
    // neither (an ambiguous shortcut) or the window's key would never arrive.
    void everyShortcutIsOneItemsAlone()
    {
        QHash<QString, QString> owner;
        for (const MenuItemSpec& item : MenuItems()) {
            if (!*item.shortcut)
                continue;
            const QString key = QKeySequence(QString::fromLatin1(item.shortcut)).toString(QKeySequence::PortableText);
            QVERIFY2(!owner.contains(key), qPrintable(key + " " + item.name + " " + owner.value(key)));
            owner.insert(key, QString::fromLatin1(item.name));
        }
        for (const app::WindowKey& k : app::WindowKeys()) {
            if (k.command == app::KeyCommand::Refresh)
                continue; // F5: the View menu's item serves it, with the same effect
            const QString key =
                QKeySequence(QKeyCombination(k.required, Qt::Key(k.key))).toString(QKeySequence::PortableText);
            QVERIFY2(!owner.contains(key), qPrintable(key + " " + owner.value(key)));
        }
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
        for (app::MenuId on : {app::MenuId::BrowserItem, app::MenuId::ToolbarItem, app::MenuId::StatusbarItem})
            QVERIFY(menus.action(on)->isChecked());
        QVERIFY(!menus.action(app::MenuId::StretchItem)->isChecked());
        QVERIFY(menus.action(app::MenuId::QuickFilterItem)->property("laidOutHidden").toBool());
        QVERIFY(!menus.menu(app::MenuId::FilterMenu)->actions().contains(menus.action(app::MenuId::QuickFilterItem)));
        QVERIFY(!menus.action(app::MenuId::SaveLocalesItem)->isVisible());
        QVERIFY(!menus.action(app::MenuId::FilterSep)->isVisible());
        QVERIFY(!menus.action(app::MenuId::FeedbackItem)->isEnabled()); // pending: its command is not built
        QStringList popup;
        for (QAction* a : menus.menu(app::MenuId::ImagePopupMenu)->actions())
            popup << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(popup, QStringList({"&Copy", "-", "Co&nvert to...", "-", "Rotate &90\u00b0 Clockwise",
                                     "Rotate 90\u00b0 Counter-c&lockwise", "Rotate 18&0\u00b0", "&Flip", "&Mirror", "-",
                                     "Next frame (page)", "Previous frame (page)"}));
        // The pop-up menu is no part of the window until it opens: its shortcuts live on the
        // window as well, or they would never fire.
        for (app::MenuId turn : {app::MenuId::Rotate90Item, app::MenuId::MirrorItem, app::MenuId::NextFrameItem})
            QVERIFY(w.actions().contains(menus.action(turn)));
    }

    // A hidden item's shortcut still reaches it (Ctrl+F and the quick filter).
    void hiddenItemShortcutStillWorks()
    {
        QMainWindow w;
        TMenuSet menus;
        menus.build(&w, w.menuBar());
        QAction* quick = menus.action(app::MenuId::QuickFilterItem);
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
        QVERIFY(menus.action(app::MenuId::byNameItem)->isChecked());
        menus.action(app::MenuId::bySizeItem)->setChecked(true);
        QVERIFY(!menus.action(app::MenuId::byNameItem)->isChecked());
        menus.action(app::MenuId::bySizeItem)->setChecked(false);
        for (app::MenuId n :
             {app::MenuId::byNameItem, app::MenuId::bySizeItem, app::MenuId::byTypeItem, app::MenuId::byDateItem})
            QVERIFY(!menus.action(n)->isChecked());
    }

    void layoutPositions_data()
    {
        QTest::addColumn<bool>("flat");
        QTest::addColumn<QList<int>>("x");
        // Browse, Back, Forward, S1, Copy, Stretch, AutoSize, Tile, Animate, S2, Prev, Next,
        // Slide, Full, Thumbnails, S3, Filter, Bookmarks, S4, Options
        QTest::newRow("flat") << true << QList<int>{6,   33,  71,  111, 117, 142, 167, 192, 217, 246,
                                                    252, 277, 302, 327, 352, 381, 387, 423, 461, 467};
        // Raised: separators hidden take no room; Back and Forward 38 wide.
        QTest::newRow("raised") << false << QList<int>{6,   33,  73,  -1,  115, 140, 165, 190, 215, -1,
                                                       244, 269, 294, 319, 344, -1,  373, 409, -1,  447};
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
                hints << bar.button(s.id)->toolTip();
        QCOMPARE(hints, QStringList({"File browser on/off", "Back", "Forward", "Copy", "Stretch", "Auto Size", "Tile",
                                     "Animate GIFs", "Previous", "Next", "Run slide show", "Full Screen",
                                     "Thumbnails on/off", "Filter", "Bookmarks", "Options"}));
        QToolButton* back = bar.button(app::ToolId::BackwardBtn);
        QCOMPARE(back->geometry(), QRect(33, 5, 36, 25));
        QCOMPARE(back->popupMode(), QToolButton::MenuButtonPopup);
        QVERIFY(bar.button(app::ToolId::TileBtn)->isCheckable());
        QVERIFY(!bar.button(app::ToolId::CopyBtn)->isCheckable());
        QVERIFY(back->autoRaise());
        QVERIFY(!back->icon().isNull());

        // Raised: wider Back and Forward, no separators, the others stay where they were.
        const QPoint copyAt = bar.button(app::ToolId::CopyBtn)->pos();
        bar.setFlat(false);
        QCOMPARE(back->width(), 38);
        QVERIFY(!back->autoRaise());
        QVERIFY(bar.separator(app::ToolId::S2)->isHidden());
        QCOMPARE(bar.button(app::ToolId::CopyBtn)->pos(), copyAt);
        bar.LayoutToolbar();
        QCOMPARE(bar.button(app::ToolId::CopyBtn)->x(), 115);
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
