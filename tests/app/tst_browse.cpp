// Folder history, bookmarks and filters in the window: the folder list's changes recorded, the
// Back and Forward buttons, keys and menus, the bookmark list and its menus, and the filter
// menu with custom items, its drop-down copy and the masks it gives the real file list.
#include "Fixture.h"

#include "app/BookmarkCommands.h"
#include "app/FilterCommands.h"
#include "app/FolderHistoryCommands.h"
#include "app/Toolbar.h"
#include "browser/BmCfg.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "platform/ProfileFile.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

class TestBrowse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void visitsBackAndANewFolder();
    void choosingTheSecondBackEntry();
    void vanishedMenuEntryDoesNothing();
    void sameFolderRecordsNothing();
    void bookmarkDuplicateMovesToTheEnd();
    void tenBookmarksDisableAdding();
    void twentyLoadFromTheFile();
    void captionsNumberedThenLettered();
    void goingToABookmark();
    void configureReordersOnOk();
    void copyAndMoveSubmenusListBookmarks();
    void customFilterItems();
    void filterPopupCopiesTheMenu();
    void filterMasksOnTheFileList_data();
    void filterMasksOnTheFileList();
    void supportedFilesFollowTheSetting();

private:
    QString folder(const char* name) const { return dir_.filePath(name); }
    void visit(std::initializer_list<const char*> names);
    QStringList backStack() const { return w_->history()->History().back().items(); }
    QStringList forwardStack() const { return w_->history()->History().forward().items(); }
    QTemporaryDir dir_;
    std::unique_ptr<app::TMainForm> w_;
};

void TestBrowse::initTestCase()
{
    config::LoadDefaultMessages();
    QVERIFY(dir_.isValid());
    for (const char* f : {"A", "B", "C", "D", "E", "files"})
        QVERIFY(QDir(dir_.path()).mkdir(f));
    for (const char* f : {"a.jpg", "b.jpeg", "xjpgx.txt", "noext", "c.png", "d.ico", "e.ani", "f.exe"}) {
        QFile file(dir_.filePath(QString("files/") + f));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestBrowse::init()
{
    w_ = MakeMainForm({folder("A"), "/ds"});
    QVERIFY(w_->isVisible());
}

void TestBrowse::cleanup() { w_.reset(); }

void TestBrowse::visit(std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        w_->dirTree()->setDirectory(folder(n));
        QCOMPARE(w_->dirTree()->Directory(), folder(n));
    }
}

void TestBrowse::visitsBackAndANewFolder()
{
    QToolButton* back = w_->toolbar()->button(app::ToolId::BackwardBtn);
    QToolButton* forward = w_->toolbar()->button(app::ToolId::ForwardBtn);
    QVERIFY(!back->isEnabled() && !forward->isEnabled());
    visit({"B", "C"});
    QCOMPARE(backStack(), QStringList({folder("B"), folder("A")}));
    QVERIFY(forwardStack().isEmpty());
    QVERIFY(back->isEnabled() && !forward->isEnabled());

    back->click();
    QCOMPARE(w_->dirTree()->Directory(), folder("B"));
    QCOMPARE(backStack(), QStringList({folder("A")}));
    QCOMPARE(forwardStack(), QStringList({folder("C")}));
    QVERIFY(back->isEnabled() && forward->isEnabled());

    // Alt+Right goes forward again, Alt+Left back, from the file list.
    w_->fileList()->currentView()->setFocus();
    PressKey(w_.get(), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(w_->dirTree()->Directory(), folder("C"));
    PressKey(w_.get(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(w_->dirTree()->Directory(), folder("B"));

    visit({"D"});
    QCOMPARE(backStack(), QStringList({folder("B"), folder("A")}));
    QVERIFY(forwardStack().isEmpty());
    QVERIFY(!forward->isEnabled());
}

void TestBrowse::choosingTheSecondBackEntry()
{
    visit({"B", "C"});
    QMenu* menu = w_->history()->BackwardMenu();
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), folder("B"));
    QCOMPARE(menu->actions().at(1)->text(), folder("A"));
    menu->actions().at(1)->trigger();
    QCOMPARE(w_->dirTree()->Directory(), folder("A"));
    QVERIFY(backStack().isEmpty());
    QCOMPARE(forwardStack(), QStringList({folder("B"), folder("C")}));
    QVERIFY(!w_->toolbar()->button(app::ToolId::BackwardBtn)->isEnabled());
    // The same from the Forward menu, back to C.
    emit w_->history()->ForwardMenu()->aboutToShow();
    w_->history()->ForwardMenu()->actions().at(1)->trigger();
    QCOMPARE(w_->dirTree()->Directory(), folder("C"));
    QCOMPARE(backStack(), QStringList({folder("B"), folder("A")}));
    QVERIFY(forwardStack().isEmpty());
}

void TestBrowse::vanishedMenuEntryDoesNothing()
{
    visit({"E", "C"});
    QVERIFY(QDir(folder("E")).removeRecursively());
    emit w_->history()->BackwardMenu()->aboutToShow();
    w_->history()->BackwardMenu()->actions().at(0)->trigger();
    QCOMPARE(w_->dirTree()->Directory(), folder("C"));
    QCOMPARE(backStack(), QStringList({folder("E"), folder("A")}));
    QVERIFY(forwardStack().isEmpty());
    QVERIFY(QDir(dir_.path()).mkdir("E"));
}

void TestBrowse::sameFolderRecordsNothing()
{
    visit({"B", "B"});
    w_->dirTree()->Rebuild();
    QCOMPARE(backStack(), QStringList({folder("A")}));
}

static QStringList bookmarkCaptions(QMenu* menu)
{
    QStringList out;
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions.mid(3))
        out << a->text();
    return out;
}

void TestBrowse::bookmarkDuplicateMovesToTheEnd()
{
    PressKey(w_.get(), Qt::Key_D, Qt::ControlModifier);
    visit({"B"});
    PressKey(w_.get(), Qt::Key_D, Qt::ControlModifier);
    visit({"C"});
    PressKey(w_.get(), Qt::Key_D, Qt::ControlModifier);
    visit({"A"});
    PressKey(w_.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(w_->bmManager()->items(), QStringList({folder("B"), folder("C"), folder("A")}));
    QCOMPARE(bookmarkCaptions(w_->menus().menu(app::MenuId::BookmarksMenu)),
             QStringList({"&1 " + folder("B"), "&2 " + folder("C"), "&3 " + folder("A")}));

    // Folders that differ only by case are different folders here: both stay.
    w_->bmManager()->Assign({"/Photos"});
    w_->bmManager()->Add("/photos");
    QCOMPARE(w_->bmManager()->items(), QStringList({"/Photos", "/photos"}));
}

void TestBrowse::tenBookmarksDisableAdding()
{
    QStringList ten;
    for (int i = 0; i < 9; ++i)
        ten << QString("/nowhere/%1").arg(i);
    w_->bmManager()->Assign(ten);
    w_->bookmarks()->UpdateAddBookmark();
    QAction* add = w_->menus().action(app::MenuId::AddBMItem);
    QVERIFY(add->isEnabled());
    PressKey(w_.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(w_->bmManager()->items().size(), 10);
    QVERIFY(!add->isEnabled());
    visit({"B"});
    PressKey(w_.get(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(w_->bmManager()->items().size(), 10);
    QVERIFY(!w_->bmManager()->items().contains(folder("B")));
}

void TestBrowse::twentyLoadFromTheFile()
{
    // The window loads them at start: inserting at the top, from Item_19 down.
    QString ini = "[Bookmarks]\n";
    for (int i = 0; i < 22; ++i)
        ini += QString("Item_%1=%2\n").arg(i).arg(i == 7 ? QString() : QString("/f%1").arg(i));
    w_ = MakeMainForm({folder("A"), "/ds"}, ini);
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        if (i != 7)
            expected << QString("/f%1").arg(i);
    QCOMPARE(w_->bmManager()->items(), expected);
    QVERIFY(!w_->menus().action(app::MenuId::AddBMItem)->isEnabled());
}

void TestBrowse::captionsNumberedThenLettered()
{
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << QString("/p%1").arg(i);
    w_->bmManager()->Assign(paths);
    const QStringList captions = bookmarkCaptions(w_->menus().menu(app::MenuId::BookmarksMenu));
    QCOMPARE(captions.size(), 12);
    QCOMPARE(captions.at(0), QString("&1 /p0"));
    QCOMPARE(captions.at(8), QString("&9 /p8"));
    QCOMPARE(captions.at(9), QString("&A /p9"));
    QCOMPARE(captions.at(11), QString("&C /p11"));
}

void TestBrowse::goingToABookmark()
{
    w_->bmManager()->Assign({folder("C"), dir_.filePath("gone")});
    QMenu* menu = w_->menus().menu(app::MenuId::BookmarksMenu);
    menu->actions().at(3)->trigger();
    QCOMPARE(w_->dirTree()->Directory(), folder("C"));
    QCOMPARE(backStack(), QStringList({folder("A")})); // recorded like any other change
    QStringList warnings;
    WhenShown<widgets::TMessageForm>(this, [&warnings](widgets::TMessageForm& box) {
        warnings << box.message();
        box.reject();
    });
    menu->actions().at(4)->trigger();
    QCOMPARE(warnings, QStringList({"Folder not found!"}));
    QCOMPARE(w_->dirTree()->Directory(), folder("C"));
    QCOMPARE(w_->bmManager()->items().size(), 2);
}

void TestBrowse::configureReordersOnOk()
{
    w_->bmManager()->Assign({"/1", "/2", "/3"});
    for (bool ok : {false, true}) {
        WhenShown<browser::TBmCfgForm>(this, [ok](browser::TBmCfgForm& form) {
            QCOMPARE(form.windowTitle(), QString("Configure bookmarks"));
            form.DownBtnClick();
            ok ? form.accept() : form.reject();
        });
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        PressKey(w_.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(w_->bmManager()->items(), ok ? QStringList({"/2", "/1", "/3"}) : QStringList({"/1", "/2", "/3"}));
    }
}

void TestBrowse::copyAndMoveSubmenusListBookmarks()
{
    w_->bmManager()->Assign({"/photos|holiday", "/b&w"});
    for (int round = 0; round < 2; ++round) // rebuilt, not doubled
        emit w_->menus().menu(app::MenuId::FileListMenu)->aboutToShow();
    for (app::MenuId sub : {app::MenuId::CopyToItem, app::MenuId::MoveToItem}) {
        const QList<QAction*> items = w_->bookmarks()->SubmenuItems(sub);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->text(), QString("/photos"));
        QCOMPARE(items.at(1)->text(), QString("/b&&w"));
        QCOMPARE(items.at(1)->data().toInt(), 1);
        QVERIFY(items.at(0)->isEnabled());
        const QList<QAction*> all = w_->menus().menu(sub)->actions();
        // Browse, separator, two bookmarks, separator, Configure Bookmarks.
        QCOMPARE(all.size(), 6);
        QVERIFY(all.at(1)->isSeparator());
        QCOMPARE(all.at(2), items.at(0));
    }
    w_->bmManager()->Assign({});
    emit w_->menus().menu(app::MenuId::FileListMenu)->aboutToShow();
    QCOMPARE(w_->menus().menu(app::MenuId::CopyToItem)->actions().size(), 3);
}

void TestBrowse::customFilterItems()
{
    QAction* sep = w_->menus().action(app::MenuId::FilterSep);
    QVERIFY(!sep->isVisible());
    w_->SetCustomFilters({QString("JPEG files %1 *.jpg;*.jpeg").arg(QChar(0x2022)),
                          QString("Icons|and more %1 *.ico").arg(QChar(0x2022))});
    QVERIFY(sep->isVisible());
    const QList<QAction*> menu = w_->menus().menu(app::MenuId::FilterMenu)->actions();
    const qsizetype at = menu.indexOf(sep);
    QCOMPARE(menu.size(), at + 3);
    QCOMPARE(menu.at(at + 1)->text(), QString("JPEG files"));
    QCOMPARE(menu.at(at + 2)->text(), QString("Icons"));
    menu.at(at + 2)->trigger();
    QCOMPARE(w_->fileList()->Mask(), QString("*.ico"));
    w_->SetCustomFilters({});
    QVERIFY(!sep->isVisible());
    QCOMPARE(w_->menus().menu(app::MenuId::FilterMenu)->actions().size(), at + 1);
}

void TestBrowse::filterPopupCopiesTheMenu()
{
    w_->SetCustomFilters({QString("PNG %1 *.png").arg(QChar(0x2022))});
    QMenu* popup = w_->filters()->FilterPopupMenu();
    QCOMPARE(w_->toolbar()->button(app::ToolId::FilterBtn)->menu(), popup);
    emit popup->aboutToShow();
    QCOMPARE(popup->actions(), w_->menus().menu(app::MenuId::FilterMenu)->actions());
    popup->actions().last()->trigger();
    QCOMPARE(w_->fileList()->Mask(), QString("*.png"));
    // Opened again after a change: the new items, no leftovers.
    w_->SetCustomFilters(w_->customFilters() + QStringList{QString("BMP %1 *.bmp").arg(QChar(0x2022))});
    emit popup->aboutToShow();
    QCOMPARE(popup->actions(), w_->menus().menu(app::MenuId::FilterMenu)->actions());
    // The Bookmarks button's copy works alike.
    w_->bmManager()->Assign({folder("B")});
    emit w_->bookmarks()->BookmarksPopupMenu()->aboutToShow();
    QCOMPARE(w_->bookmarks()->BookmarksPopupMenu()->actions(), w_->menus().menu(app::MenuId::BookmarksMenu)->actions());
    w_->bookmarks()->BookmarksPopupMenu()->actions().last()->trigger();
    QCOMPARE(w_->dirTree()->Directory(), folder("B"));
}

void TestBrowse::filterMasksOnTheFileList_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("names");
    const QString bullet(QChar(0x2022));
    QTest::newRow("no wildcard: names containing it") << "J " + bullet + " jpg" << QStringList{"a.jpg", "xjpgx.txt"};
    QTest::newRow("*.* is every file, also without a dot")
        << "All " + bullet + " *.*"
        << QStringList{"a.jpg", "b.jpeg", "c.png", "d.ico", "e.ani", "f.exe", "noext", "xjpgx.txt"};
    QTest::newRow("no separator: every file")
        << "  just a name  "
        << QStringList{"a.jpg", "b.jpeg", "c.png", "d.ico", "e.ani", "f.exe", "noext", "xjpgx.txt"};
    QTest::newRow("run of separators") << bullet + bullet + "Cur " + bullet + bullet + " *.cur;*.ani; "
                                       << QStringList{"e.ani"};
    QTest::newRow("comma as semicolon") << "X " + bullet + " *.ico,*.exe" << QStringList{"d.ico", "f.exe"};
}

void TestBrowse::filterMasksOnTheFileList()
{
    QFETCH(QString, record);
    QFETCH(QStringList, names);
    visit({"files"});
    w_->SetCustomFilters({record});
    w_->filters()->CustomItems().at(0)->trigger();
    QStringList listed;
    for (int i = 0; i < w_->fileList()->ItemCount(); ++i)
        if (!w_->fileList()->FileData(i)->isFolder())
            listed << w_->fileList()->FileData(i)->storedName;
    listed.sort();
    QCOMPARE(listed, names);
}

void TestBrowse::supportedFilesFollowTheSetting()
{
    visit({"files"});
    w_->SetMask("*.png;*.bmp;");
    w_->fileList()->setMask("*.*");
    w_->menus().action(app::MenuId::ShowAllSupItem)->trigger();
    QCOMPARE(w_->fileList()->ItemCount(), 1); // c.png
    w_->SetMask("*.ico;*.ani;");
    w_->fileList()->setMask("*.*");
    PressKey(w_.get(), Qt::Key_F2, Qt::ControlModifier);
    QCOMPARE(w_->fileList()->Mask(), QString("*.ani;*.ico"));
    QCOMPARE(w_->fileList()->ItemCount(), 2);
}

QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
