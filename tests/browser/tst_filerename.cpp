// Renaming entries of the file list on real files: the rename on disk and its refusals, the
// list's own watch around it, and the name editor driven by real keys with its change events.
#include "browser/QuickFileList.h"
#include "platform/DirNotify.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstdio>

using namespace browser;
using platform::FakeDirNotify;

namespace {

struct Fixture {
    QTemporaryDir dir;
    void file(const QString& name, const QByteArray& content = "x")
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray content(const QString& name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList onDisk() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // a.txt and c.txt with contents of their own beside the folder sub.
    void pair()
    {
        file("a.txt", "first");
        file("c.txt", "second");
        QVERIFY(QDir(dir.path()).mkdir("sub"));
    }
};

// The list on the folder, shown: the name editor lives in a real view.
bool showList(TQuickFileList& list, const Fixture& fx, bool watch, bool readOnly = false)
{
    list.setDirWatchEnable(watch);
    list.setYieldDuringRead(false);
    list.setReadOnly(readOnly);
    list.setDirectory(fx.dir.path());
    list.resize(500, 300);
    list.show();
    return QTest::qWaitForWindowExposed(&list);
}

// What the text change events carried, in order.
struct ChangeLog {
    QList<TqNMListView> changing, changed;
    bool allow = true;
    void attach(TQuickFileList& list)
    {
        QObject::connect(&list, &TQuickFileList::OnChanging, &list,
                         [this](const TqNMListView& n, TItemChange c, bool& allowChange) {
                             if (c != ctText)
                                 return;
                             changing << n;
                             allowChange = allow;
                         });
        QObject::connect(&list, &TQuickFileList::OnChange, &list, [this](const TqNMListView& n, TItemChange c) {
            if (c == ctText)
                changed << n;
        });
    }
};

QLineEdit* editorOf(TQuickFileList& list) { return list.currentView()->viewport()->findChild<QLineEdit*>(); }

} // namespace

class TestFileRename : public QObject {
    Q_OBJECT
private slots:
    void renameOnDisk_data();
    void renameOnDisk();
    void ownRenameDoesNotReRead();
    void failedRenameKeepsWatching();
    void editorRenames();
    void editorNeedsReadOnlyOff();
    void editorRefusals_data();
    void editorRefusals();
    void parentEntryIsNotEditable();
    void watchWaitsForEditor();
    void selectionStateEvents();
};

void TestFileRename::renameOnDisk_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error"); // part of the message; empty: succeeds
    QTest::addColumn<QStringList>("after");
    const QStringList start{"a.txt", "c.txt", "sub"};
    QTest::newRow("plain") << "a.txt"
                           << "b.txt"
                           << "" << QStringList{"b.txt", "c.txt", "sub"};
    QTest::newRow("case only") << "a.txt"
                               << "A.txt"
                               << "" << QStringList{"A.txt", "c.txt", "sub"};
    QTest::newRow("unchanged") << "a.txt"
                               << "a.txt"
                               << "" << start;
    QTest::newRow("onto an existing file") << "a.txt"
                                           << "c.txt"
                                           << "already exists" << start;
    QTest::newRow("onto a folder") << "a.txt"
                                   << "sub"
                                   << "already exists" << start;
    QTest::newRow("empty") << "a.txt"
                           << ""
                           << "empty" << start;
    QTest::newRow("a path moves nothing") << "a.txt"
                                          << "sub/a.txt"
                                          << "\"/\"" << start;
    QTest::newRow("climbing out") << "a.txt"
                                  << "../a.txt"
                                  << "\"/\"" << start;
    QTest::newRow("dot dot") << "a.txt"
                             << ".."
                             << "cannot be used" << start;
    QTest::newRow("too long") << "a.txt" << QString(256, 'n') << "too long" << start;
    QTest::newRow("vanished") << "gone.txt"
                              << "b.txt"
                              << "No such file" << start;
}

void TestFileRename::renameOnDisk()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    QFETCH(QStringList, after);
    Fixture fx;
    fx.pair();
    TqFileListModel m;
    m.setDirWatchEnable(false);
    m.setYieldDuringRead(false);
    m.setDirectory(fx.dir.path());
    const int row = m.RowOfStoredName("a.txt");
    QVERIFY(row >= 0);

    const TRenameResult r = m.RenameFile(from, to);
    QCOMPARE(r.ok, error.isEmpty());
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(fx.onDisk(), after);
    QCOMPARE(fx.content("c.txt"), QByteArray("second")); // never replaced
    if (r.ok && from == "a.txt") {
        QCOMPARE(r.row, row);
        QCOMPARE(m.FileData(row)->storedName, to);
        QCOMPARE(m.FileData(row)->name, to);
        QCOMPARE(fx.content(to), QByteArray("first"));
        QCOMPARE(m.StoredPath(row), fx.dir.path() + '/' + to);
    } else if (!r.ok && from == "a.txt") {
        QCOMPARE(m.FileData(row)->storedName, QString("a.txt"));
    }
}

void TestFileRename::ownRenameDoesNotReRead()
{
    // The rename is announced to the watch before it is made (inotify then keeps quiet about it,
    // as the watch test shows), and the row follows it in place.
    Fixture fx;
    fx.file("a.txt");
    fx.file("photo.txt");
    auto script = std::make_shared<FakeDirNotify::Script>();
    TQuickFileList list(FakeDirNotify::factory(script));
    list.setYieldDuringRead(false);
    list.setDirectory(fx.dir.path());
    QVERIFY(list.model()->watcher() && list.model()->watcher()->isRunning());
    list.SelectItem(list.model()->RowOfStoredName("photo.txt"));
    const QString textType = list.FileData(list.ItemIndex())->typeName;
    const int reads = list.model()->readCount();

    QVERIFY(list.model()->RenameFile("photo.txt", "photo.png").ok);
    QCOMPARE(script->expected, std::vector<QByteArray>{"photo.txt>photo.png"});
    QCOMPARE(list.SelectedName(), QString("photo.png"));
    QVERIFY(list.FileData(list.ItemIndex())->typeName != textType);
    QCOMPARE(list.model()->readCount(), reads);
}

void TestFileRename::failedRenameKeepsWatching()
{
    // A refused rename must not leave the watch deaf to the same names later.
    Fixture fx;
    fx.file("a.txt");
    fx.file("c.txt");
    auto script = std::make_shared<FakeDirNotify::Script>();
    TQuickFileList list(FakeDirNotify::factory(script));
    list.setYieldDuringRead(false);
    list.setDirectory(fx.dir.path());
    QVERIFY(!list.model()->RenameFile("a.txt", "c.txt").ok);
    QVERIFY(script->expected.empty());
}

void TestFileRename::editorRenames()
{
    Fixture fx;
    fx.file("a.txt");
    fx.file("b.txt");
    fx.file("c.txt");
    TQuickFileList list;
    QVERIFY(showList(list, fx, false));
    ChangeLog log;
    log.attach(list);
    QSignalSpy errors(&list, &TQuickFileList::OnRenameError);

    list.SelectItem(1);
    list.currentView()->setFocus();
    QSignalSpy keys(&list, &TQuickFileList::OnKeyDown);
    QTest::keyClick(list.currentView(), Qt::Key_F2);
    QVERIFY(list.IsEditing());
    QLineEdit* edit = editorOf(list);
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("b.txt"));
    QTRY_COMPARE(edit->selectedText(), QString("b")); // the extension stays
    QTest::keyClicks(edit, "zeta");
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Delete); // at the end: deletes nothing
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(log.changed.size(), 1);
    QVERIFY(!list.IsEditing());
    QCOMPARE(fx.onDisk(), QStringList({"a.txt", "c.txt", "zeta.txt"}));
    QCOMPARE(log.changing.size(), 1);
    QCOMPARE(log.changing[0].newText, QString("zeta.txt"));
    QCOMPARE(log.changing[0].iItem, 1);
    QCOMPARE(log.changed[0].iItem, 1);
    QCOMPARE(list.ItemIndex(), 1); // not re-sorted, still selected
    QCOMPARE(list.SelectedName(), QString("zeta.txt"));
    QCOMPARE(list.SelectedPath(), fx.dir.path() + "/zeta.txt");
    QCOMPARE(errors.count(), 0);
    QCOMPARE(keys.count(), 1); // what is typed in the editor is no key of the list (Delete, Enter)

    // Escape leaves the name alone and raises nothing.
    QTest::keyClick(list.currentView(), Qt::Key_F2);
    QVERIFY(list.IsEditing());
    QTest::keyClicks(editorOf(list), "other");
    QTest::keyClick(editorOf(list), Qt::Key_Escape);
    QVERIFY(!list.IsEditing());
    QCoreApplication::processEvents();
    QCOMPARE(log.changing.size(), 1);
    QCOMPARE(fx.onDisk(), QStringList({"a.txt", "c.txt", "zeta.txt"}));

    // A click on the name of the selected row opens the editor too (in the list view as well).
    list.setViewStyle(vsList);
    QAbstractItemView* v = list.currentView();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(list.model()->index(1, 0)).center());
    QTRY_VERIFY(list.IsEditing());
    QTest::keyClick(editorOf(list), Qt::Key_Escape);
}

void TestFileRename::editorNeedsReadOnlyOff()
{
    Fixture fx;
    fx.file("a.txt");
    TQuickFileList list;
    QVERIFY(list.ReadOnly()); // the default
    QVERIFY(showList(list, fx, false, true));
    QSignalSpy keys(&list, &TQuickFileList::OnKeyDown);
    list.SelectItem(0);
    list.currentView()->setFocus();
    QTest::keyClick(list.currentView(), Qt::Key_F2);
    QVERIFY(!list.IsEditing());
    QCOMPARE(keys.count(), 1);
    QVERIFY(!list.EditItem(0));
    QCOMPARE(list.currentView()->editTriggers(), QAbstractItemView::NoEditTriggers); // no click opens one

    // Turning ReadOnly on closes an open editor without renaming.
    list.setReadOnly(false);
    QVERIFY(list.EditItem(0));
    QTest::keyClicks(editorOf(list), "b");
    list.setReadOnly(true);
    QVERIFY(!list.IsEditing());
    QCoreApplication::processEvents();
    QCOMPARE(fx.onDisk(), QStringList({"a.txt"}));
}

void TestFileRename::editorRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("veto");
    QTest::addColumn<bool>("listened"); // OnRenameError has a handler
    QTest::addColumn<QString>("error"); // part of the error told; empty: none
    QTest::newRow("existing name") << "c.txt" << false << true << "already exists";
    QTest::newRow("a path") << "sub/a.txt" << false << true << "\"/\"";
    QTest::newRow("nobody listens: a tip") << "c.txt" << false << false << "already exists";
    QTest::newRow("vetoed by OnChanging") << "free.txt" << true << true << "";
}

void TestFileRename::editorRefusals()
{
    QFETCH(QString, typed);
    QFETCH(bool, veto);
    QFETCH(bool, listened);
    QFETCH(QString, error);
    Fixture fx;
    fx.pair();
    TQuickFileList list;
    QVERIFY(showList(list, fx, false));
    ChangeLog log;
    log.allow = !veto;
    log.attach(list);
    QStringList told;
    if (listened)
        connect(&list, &TQuickFileList::OnRenameError, this,
                [&](int index, const QString& name, const QString& message) {
                    QCOMPARE(index, 0);
                    QCOMPARE(name, typed);
                    told << message;
                });

    QVERIFY(list.EditItem(0));
    editorOf(list)->setText(typed);
    QTest::keyClick(editorOf(list), Qt::Key_Return);
    QTRY_COMPARE(log.changing.size(), 1);
    QCOMPARE(log.changed.size(), 0);
    QCOMPARE(fx.onDisk(), QStringList({"a.txt", "c.txt", "sub"}));
    QCOMPARE(fx.content("c.txt"), QByteArray("second"));
    QCOMPARE(list.FileData(0)->name, QString("a.txt"));
    if (listened) {
        QCOMPARE(told.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY2(told[0].contains(error), qPrintable(told[0]));
    } else {
        QTRY_VERIFY2(QToolTip::text().contains(error), qPrintable(QToolTip::text()));
    }
    if (!error.isEmpty()) {
        // What was typed is not lost: the editor is open on it again.
        QVERIFY(list.IsEditing());
        QCOMPARE(editorOf(list)->text(), typed);
        QTest::keyClick(editorOf(list), Qt::Key_Escape);
    }
    QVERIFY(!list.IsEditing());
}

void TestFileRename::parentEntryIsNotEditable()
{
    Fixture fx;
    QVERIFY(QDir(fx.dir.path()).mkdir("folder"));
    TQuickFileList list;
    list.setDisplayDirectory(true);
    list.setDisplayParentDir(true);
    QVERIFY(showList(list, fx, false));
    QCOMPARE(list.FileData(0)->storedName, QString(".."));
    QVERIFY(!list.EditItem(0));
    QVERIFY(!list.EditItem(7));
    // A folder row renames like a file.
    QVERIFY(list.EditItem(1));
    editorOf(list)->setText("renamed");
    QTest::keyClick(editorOf(list), Qt::Key_Return);
    QTRY_VERIFY(QFileInfo(fx.dir.filePath("renamed")).isDir());
    QCOMPARE(list.FileData(1)->storedName, QString("renamed"));
}

void TestFileRename::watchWaitsForEditor()
{
    Fixture fx;
    fx.file("a.txt");
    auto script = std::make_shared<FakeDirNotify::Script>();
    TQuickFileList list(FakeDirNotify::factory(script));
    QVERIFY(showList(list, fx, true));
    QSignalSpy after(&list, &TQuickFileList::OnDirWatchAfterUpdate);

    QVERIFY(list.EditItem(0));
    editorOf(list)->setText("half typed.txt");
    fx.file("arrived.txt");
    script->fire();
    script->elapse(1001);
    // The change is reported while the editor is open: no re-read closes it.
    QTRY_VERIFY(script->idle());
    QCOMPARE(after.count(), 0);
    QVERIFY(list.IsEditing());
    QCOMPARE(editorOf(list)->text(), QString("half typed.txt"));

    QTest::keyClick(editorOf(list), Qt::Key_Return);
    QTRY_COMPARE(after.count(), 1); // the waiting re-read, once the editor is gone
    QCOMPARE(list.ItemCount(), 2);
    QVERIFY(list.FindItem("arrived.txt") >= 0);
    QCOMPARE(list.SelectedName(), QString("half typed.txt"));
    QVERIFY(QFile::exists(fx.dir.filePath("half typed.txt")));
}

void TestFileRename::selectionStateEvents()
{
    Fixture fx;
    fx.pair();
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setDirectory(fx.dir.path());
    QList<TqNMListView> states;
    connect(&list, &TQuickFileList::OnChange, this, [&](const TqNMListView& n, TItemChange c) {
        QCOMPARE(c, ctState);
        QCOMPARE(n.uChanged, ctState);
        states << n;
    });
    list.SelectItem(0);
    list.SelectItem(1);
    auto has = [&](int item, unsigned oldState, unsigned newState) {
        return std::any_of(states.begin(), states.end(), [&](const TqNMListView& n) {
            return n.iItem == item && n.uOldState == oldState && n.uNewState == newState;
        });
    };
    QVERIFY(has(0, 0, kItemSelected));
    QVERIFY(has(0, kItemSelected, 0));
    QVERIFY(has(1, 0, kItemSelected));
    QVERIFY(has(0, kItemFocused, 0));
    QVERIFY(has(1, 0, kItemFocused));

    // OnChanging may refuse a state change: the selection stays where it was.
    bool refuse = true;
    QList<TqNMListView> asked;
    connect(&list, &TQuickFileList::OnChanging, this, [&](const TqNMListView& n, TItemChange c, bool& allow) {
        QCOMPARE(c, ctState);
        asked << n;
        if (n.iItem == 0 && (n.uNewState & kItemSelected))
            allow = !refuse;
    });
    list.SelectItem(0);
    QCOMPARE(list.ItemIndex(), 1);
    QVERIFY(!asked.isEmpty());
    refuse = false;
    list.SelectItem(0);
    QCOMPARE(list.ItemIndex(), 0);
    disconnect(&list, &TQuickFileList::OnChanging, this, nullptr);

    // A rename made elsewhere tells the row's new text.
    disconnect(&list, &TQuickFileList::OnChange, this, nullptr);
    QList<TqNMListView> texts;
    connect(&list, &TQuickFileList::OnChange, this, [&](const TqNMListView& n, TItemChange c) {
        QCOMPARE(c, ctText);
        texts << n;
    });
    list.RenameItem(1, "moved.txt");
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts[0].iItem, 1);
    QCOMPARE(texts[0].newText, QString("moved.txt"));
    list.RenameItem(9, "none"); // no such row: nothing
    QCOMPARE(texts.size(), 1);
}

QTEST_MAIN(TestFileRename)
#include "tst_filerename.moc"
