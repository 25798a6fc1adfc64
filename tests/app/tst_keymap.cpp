// The main window's keys and mouse on the offscreen platform: the order of handling, the
// window-wide keys from every pane, the file list's keys, dragging and the double click.
#include "Fixture.h"

#include "app/KeyMap.h"
#include "app/PictureMouse.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "browser/QuickFilter.h"
#include "fullscreen/FullScreen.h"
#include "imaging/CrPanel.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>

using namespace app;
using platform::Setting;

class TestKeyMap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void escapeClosesByTheSetting_data();
    void escapeClosesByTheSetting();
    void builtInFiltersFromAnyPane_data();
    void builtInFiltersFromAnyPane();
    void quickFilterShortcutWorksAlthoughHidden();
    void f4HidesAndF3BringsBackWithFocus();
    void altDownOnLastRowKeepsTheFile();
    void altDownStepsOneRowOnly();
    void altUpOnPictureStepsAndScrolls();
    void spacePausesOnlyARunningShow();
    void disabledShortcutIsUsedUp();
    void nameEditorKeepsItsKeys();
    void enterOpensTheSelectedFileAgain();
    void modifiersBeyondTheTableAreIgnored_data();
    void modifiersBeyondTheTableAreIgnored();
    void dragStopsAtTheEdges();
    void dragOnASmallPictureChangesNothing();
    void clickFocusesAndDoubleClickOpensFullScreen();

private:
    // The real window on the picture folder, its list showing pictures and the icon library;
    // pictures at their size, so that the large ones scroll. common: more keys of "Common".
    void open(const QString& common = {});
    QWidget* pane(const QString& name) const;
    QTemporaryDir dir_;
    std::unique_ptr<TMainForm> w_;
    std::unique_ptr<QSignalSpy> opened_; // every OpenImage, in order
};

// Counts the close events that reach the window.
class CloseCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close)
            ++count;
        return false;
    }
};

void TestKeyMap::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(MakePictureFolder(dir_));
}

void TestKeyMap::open(const QString& common)
{
    opened_.reset();
    w_.reset();
    w_ = MakeMainForm({dir_.path(), "/ds"}, "[Common]\nExts=*.png;*.bmp;\n" + common + "[Image]\nAutoSizeImage=0\n");
    QVERIFY(w_->isVisible());
    opened_ = std::make_unique<QSignalSpy>(w_.get(), &TMainForm::ImageOpened);
    w_->fileList()->setMask("*.png;*.bmp;*.exe;");
    w_->fileList()->currentView()->setFocus();
    QTRY_VERIFY(w_->fileList()->currentView()->hasFocus());
}

void TestKeyMap::init() { open(); }

void TestKeyMap::cleanup()
{
    opened_.reset();
    w_.reset();
}

QWidget* TestKeyMap::pane(const QString& name) const
{
    if (name == "file list")
        return w_->fileList()->currentView();
    if (name == "folder list")
        return w_->dirTree();
    return w_->imgPanel();
}

static void addPanes() { QTest::addColumn<QString>("pane"); }

void TestKeyMap::escapeClosesByTheSetting_data()
{
    addPanes();
    QTest::addColumn<bool>("closeOnEscape");
    for (const char* p : {"file list", "folder list", "picture"}) {
        QTest::addRow("%s, CloseOnEscape 1", p) << QString(p) << true;
        QTest::addRow("%s, CloseOnEscape 0", p) << QString(p) << false;
    }
}

void TestKeyMap::escapeClosesByTheSetting()
{
    QFETCH(QString, pane);
    QFETCH(bool, closeOnEscape);
    open(QString("CloseOnEscape=%1\n").arg(int(closeOnEscape)));
    CloseCounter closes;
    w_->installEventFilter(&closes);
    this->pane(pane)->setFocus();
    QTRY_VERIFY(this->pane(pane)->hasFocus());
    PressKey(w_.get(), Qt::Key_Escape);
    QCOMPARE(closes.count, closeOnEscape ? 1 : 0);
    QCOMPARE(w_->isVisible(), !closeOnEscape);
}

void TestKeyMap::builtInFiltersFromAnyPane_data()
{
    addPanes();
    QTest::addColumn<int>("fkey");
    QTest::addColumn<QString>("mask");
    const QString masks[] = {"*.*",
                             "*.png;*.bmp",
                             "*.wmf;*.emf;*.bmp;*.gif;*.jpg;*.jpe;*.jpeg;*.png;*.pcx;*.tif;*.tiff;*.pcd;*.tga;*.eps;"
                             "*.webp;*.avif;*.heic;*.heif;*.jxl;*.svg;*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2",
                             "*.ico",
                             "*.cur;*.ani",
                             "*.exe;*.dll;*.icl"};
    for (const char* p : {"file list", "folder list", "picture"})
        for (int i = 0; i < 6; ++i)
            QTest::addRow("Ctrl+F%d in %s", i + 1, p) << QString(p) << i << masks[i];
}

void TestKeyMap::builtInFiltersFromAnyPane()
{
    QFETCH(QString, pane);
    QFETCH(int, fkey);
    QFETCH(QString, mask);
    w_->fileList()->setMask("*.none");
    this->pane(pane)->setFocus();
    QTRY_VERIFY(this->pane(pane)->hasFocus());
    PressKey(w_.get(), Qt::Key(Qt::Key_F1 + fkey), Qt::ControlModifier);
    // The file list keeps its masks sorted, joined with ";", without the empty last one.
    QStringList expected = mask.split(';');
    expected.sort();
    QCOMPARE(w_->fileList()->Mask(), expected.join(';'));
}

void TestKeyMap::quickFilterShortcutWorksAlthoughHidden()
{
    int runs = 0;
    WhenShown<browser::TQuickFilterForm>(this, [&runs](browser::TQuickFilterForm& form) {
        ++runs;
        form.FilterCombo()->setText("*.bmp");
        form.accept();
    });
    QAction* quick = w_->menus().action(MenuId::QuickFilterItem);
    QVERIFY(quick->property("laidOutHidden").toBool());
    QVERIFY(!w_->menus().menu(MenuId::FilterMenu)->actions().contains(quick));
    PressKey(w_.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(runs, 1);
    QCOMPARE(w_->fileList()->Mask(), QString("*.bmp"));
    QCOMPARE(w_->fileList()->ItemCount(), 1);
}

void TestKeyMap::f4HidesAndF3BringsBackWithFocus()
{
    QWidget* bars[] = {w_->toolbar(), w_->statusBar(), w_->browsePanel()};
    const app::MenuId items[] = {MenuId::ToolbarItem, MenuId::StatusbarItem, MenuId::BrowserItem};
    PressKey(w_.get(), Qt::Key_F4);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(bars[i]->isHidden(), app::MenuItem(items[i]).name);
        QVERIFY2(!w_->menus().action(items[i])->isChecked(), app::MenuItem(items[i]).name);
    }
    // The file list is gone with the browser; the key reaches the window itself.
    PressKey(w_.get(), Qt::Key_F3, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(!bars[i]->isHidden(), app::MenuItem(items[i]).name);
        QVERIFY2(w_->menus().action(items[i])->isChecked(), app::MenuItem(items[i]).name);
    }
    QTRY_VERIFY(w_->imgPanel()->hasFocus());
    // With Alt, F4 is not ours.
    PressKey(w_.get(), Qt::Key_F4, Qt::AltModifier);
    QVERIFY(!w_->toolbar()->isHidden());
}

void TestKeyMap::altDownOnLastRowKeepsTheFile()
{
    const int last = w_->fileList()->ItemCount() - 1;
    w_->fileList()->SelectItem(last);
    QVERIFY(WaitForPictures(*w_));
    const QString shown = w_->fileInfo().FileName;
    QCOMPARE(shown, dir_.filePath("tool.exe"));
    const qsizetype opens = opened_->size();
    PressKey(w_.get(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(w_->fileList()->ItemIndex(), last);
    QCOMPARE(w_->fileInfo().FileName, shown);
    QCOMPARE(opened_->size(), opens);
}

void TestKeyMap::altDownStepsOneRowOnly()
{
    w_->fileList()->SelectItem(0);
    QVERIFY(WaitForPictures(*w_));
    PressKey(w_.get(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(w_->fileList()->ItemIndex(), 1);
    QCOMPARE(w_->fileInfo().FileName, dir_.filePath("b.png"));
    PressKey(w_.get(), Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(w_->fileList()->ItemIndex(), 0);
    // The list's own Down still moves by one.
    PressKey(w_.get(), Qt::Key_Down);
    QCOMPARE(w_->fileList()->ItemIndex(), 1);
}

void TestKeyMap::altUpOnPictureStepsAndScrolls()
{
    // FormKeyDown does not use the key up: with the picture focused, Alt+Down opens the next
    // file and the panel then scrolls that picture by 8.
    w_->fileList()->SelectItem(0);
    QVERIFY(WaitForPictures(*w_));
    QCOMPARE(w_->fileInfo().FileName, dir_.filePath("a.png"));
    w_->imgPanel()->setFocus();
    QTRY_VERIFY(w_->imgPanel()->hasFocus());
    // A file decoded ahead shows within the key's own step, so the scroll reaches it.
    QTRY_VERIFY(w_->DecodeAheadDone(dir_.filePath("b.png")));
    PressKey(w_.get(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(w_->fileList()->ItemIndex(), 1);
    QCOMPARE(w_->fileInfo().FileName, dir_.filePath("b.png"));
    QCOMPARE(w_->imgPanel()->VertScrollBar().Position(), 8);
    PressKey(w_.get(), Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(w_->fileInfo().FileName, dir_.filePath("a.png"));
    QCOMPARE(w_->imgPanel()->VertScrollBar().Position(), 0);
}

void TestKeyMap::spacePausesOnlyARunningShow()
{
    PressKey(w_.get(), Qt::Key_Space);
    QVERIFY(!w_->SlideShowRunning() && !w_->SlideShowPaused());
    w_->fileList()->SelectItem(0);
    w_->SetSlideShow(true);
    QVERIFY(w_->SlideShowRunning());
    w_->fileList()->currentView()->setFocus();
    QTRY_VERIFY(w_->fileList()->currentView()->hasFocus());
    PressKey(w_.get(), Qt::Key_Space);
    QVERIFY(w_->SlideShowPaused());
    w_->imgPanel()->setFocus();
    QTRY_VERIFY(w_->imgPanel()->hasFocus());
    PressKey(w_.get(), Qt::Key_Space);
    QVERIFY(!w_->SlideShowPaused());
    w_->SetSlideShow(false);
}

// Counts the presses of letter keys that reach a control.
class KeyCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() < Qt::Key_Escape)
            ++count;
        return false;
    }
};

void TestKeyMap::disabledShortcutIsUsedUp()
{
    // "C&lose open file" (Ctrl+X) is disabled without a picture: the key stops there and
    // neither FormKeyDown nor the file list sees it.
    w_->menus().action(MenuId::CloseOpenFileItem)->setEnabled(false);
    KeyCounter counter;
    w_->fileList()->currentView()->installEventFilter(&counter);
    PressKey(w_.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(counter.count, 0);
    PressKey(w_.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(counter.count, 1);
}

void TestKeyMap::nameEditorKeepsItsKeys()
{
    w_->fileList()->setReadOnly(false);
    QAbstractItemView* view = w_->fileList()->currentView();
    view->edit(view->model()->index(1, 0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QVERIFY(w_->fileList()->IsEditing());
    CloseCounter closes;
    w_->installEventFilter(&closes);
    PressKey(w_.get(), Qt::Key_Escape); // cancels the edit, does not close the window
    QCOMPARE(closes.count, 0);
    QVERIFY(w_->isVisible());
    QTRY_VERIFY(!w_->fileList()->IsEditing());
}

void TestKeyMap::enterOpensTheSelectedFileAgain()
{
    w_->fileList()->SelectItem(2);
    QCOMPARE(opened_->size(), 1);
    PressKey(w_.get(), Qt::Key_Return);
    PressKey(w_.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QStringList opened;
    for (const QList<QVariant>& call : *opened_)
        opened << call.at(0).toString();
    QCOMPARE(opened, QStringList(3, dir_.filePath("c.png")));
}

void TestKeyMap::modifiersBeyondTheTableAreIgnored_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("command");
    using K = KeyCommand;
    QTest::newRow("Shift+Alt+Up") << int(Qt::Key_Up) << int(Qt::ShiftModifier | Qt::AltModifier) << int(K::PrevFile);
    QTest::newRow("plain Up") << int(Qt::Key_Up) << 0 << int(K::None);
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << int(Qt::ShiftModifier) << int(K::ShowBars);
    QTest::newRow("Alt+F3") << int(Qt::Key_F3) << int(Qt::AltModifier) << int(K::None);
    QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << int(K::FocusView);
    QTest::newRow("F5") << int(Qt::Key_F5) << 0 << int(K::Refresh);
    QTest::newRow("Alt+F5") << int(Qt::Key_F5) << int(Qt::AltModifier) << int(K::ToggleMaximized);
    QTest::newRow("Ctrl+Escape") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << int(K::CloseWindow);
}

void TestKeyMap::modifiersBeyondTheTableAreIgnored()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(int, command);
    QCOMPARE(int(WindowKeyCommand(key, Qt::KeyboardModifiers(mods))), command);
}

void TestKeyMap::dragStopsAtTheEdges()
{
    QVERIFY(w_->OpenImage(dir_.filePath("a.png")));
    auto& h = w_->imgPanel()->HorzScrollBar();
    auto& v = w_->imgPanel()->VertScrollBar();
    QVERIFY(h.MaxPosition() > 100 && v.MaxPosition() > 100);
    QWidget* p = w_->imgPanel();
    const QPoint start(100, 100);
    QCOMPARE(p->cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(p, Qt::LeftButton, {}, start);
    QVERIFY(w_->pictureMouse()->Dragging());
    QCOMPARE(p->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(p, start + QPoint(30, 20));
    QCOMPARE(h.Position(), 30);
    QCOMPARE(v.Position(), 20);
    // Far beyond the picture's end: the positions stop at their largest.
    QTest::mouseMove(p, start + QPoint(5000, 5000));
    QCOMPARE(h.Position(), h.MaxPosition());
    QCOMPARE(v.Position(), v.MaxPosition());
    // Moving back scrolls at once, with no dead distance to make up.
    QTest::mouseMove(p, start + QPoint(4990, 4995));
    QCOMPARE(h.Position(), h.MaxPosition() - 10);
    QCOMPARE(v.Position(), v.MaxPosition() - 5);
    QTest::mouseRelease(p, Qt::LeftButton, {}, start + QPoint(4990, 4995));
    QVERIFY(!w_->pictureMouse()->Dragging());
    QCOMPARE(p->cursor().shape(), Qt::OpenHandCursor);
    QTest::mouseMove(p, start);
    QCOMPARE(h.Position(), h.MaxPosition() - 10);
    // And the other edge.
    QTest::mousePress(p, Qt::RightButton, {}, start);
    QTest::mouseMove(p, start - QPoint(9000, 9000));
    QCOMPARE(h.Position(), 0);
    QCOMPARE(v.Position(), 0);
    QTest::mouseRelease(p, Qt::RightButton, {}, start);
}

void TestKeyMap::dragOnASmallPictureChangesNothing()
{
    QVERIFY(w_->OpenImage(dir_.filePath("c.png")));
    const QImage before = w_->imgPanel()->grab().toImage();
    QTest::mousePress(w_->imgPanel(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(w_->imgPanel(), QPoint(150, 120));
    QTest::mouseRelease(w_->imgPanel(), Qt::LeftButton, {}, QPoint(150, 120));
    QCOMPARE(w_->imgPanel()->HorzScrollBar().Position(), 0);
    QCOMPARE(w_->imgPanel()->VertScrollBar().Position(), 0);
    QCOMPARE(w_->imgPanel()->grab().toImage(), before);
}

void TestKeyMap::clickFocusesAndDoubleClickOpensFullScreen()
{
    QTest::mouseClick(w_->imgPanel(), Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_VERIFY(w_->imgPanel()->hasFocus());
    w_->fileList()->SelectItem(2);
    int runs = 0;
    WhenShown<fullscreen::TFullScreenForm>(this, [&](fullscreen::TFullScreenForm& form) {
        ++runs;
        QVERIFY(form.isVisible());
        QCOMPARE(form.List().currentPath(), dir_.filePath("c.png"));
        QVERIFY(!form.SlideShow());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    });
    QTest::mouseDClick(w_->imgPanel(), Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_COMPARE(runs, 1); // once the file asked for is in
    QVERIFY(!w_->pictureMouse()->Dragging());
    QCOMPARE(w_->fileList()->ItemIndex(), 2);
    QCOMPARE(w_->fileInfo().FileName, dir_.filePath("c.png"));
}

QTEST_MAIN(TestKeyMap)
#include "tst_keymap.moc"
