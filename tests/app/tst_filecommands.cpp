// The file commands in the real main window on the offscreen platform, on real files and a real
// Trash: what the list selects afterwards, the open file followed or closed, the watch restored.
#include "app/BookmarkCommands.h"
#include "app/FileCommands.h"
#include "app/Main.h"
#include "app/MenuTable.h"
#include "app/StatusBar.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "platform/ProgramFolder.h"
#include "tests/app/Fixture.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using app::MenuId;
using app::TMainForm;
using widgets::TInputForm;
using widgets::TMessageForm;

// Chooses folder in the picker as its current folder with nothing typed, which the dialog
// accepts as it is; a selected entry would depend on its file model, which reads on a thread.
void chooseFolder(QFileDialog& dlg, const QString& folder)
{
    dlg.setDirectory(folder);
    if (auto* edit = dlg.findChild<QLineEdit*>())
        edit->clear();
    QMetaObject::invokeMethod(&dlg, "accept", Qt::QueuedConnection);
}

class TestFileCommands : public QObject {
    Q_OBJECT
    QTemporaryDir config_, trashHome_;

    std::unique_ptr<TMainForm> make(const QString& folder)
    {
        const auto loc = platform::TSettingsLocation::Resolve(config_.path(), QString());
        auto form = std::make_unique<TMainForm>(loc, QStringList{"zorvex", folder, "/ds"});
        form->resize(900, 600);
        form->show();
        form->activateWindow();
        [&] {
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            QTRY_VERIFY(form->fileList()->ItemCount() > 0);
        }();
        return form;
    }
    static QStringList rows(TMainForm& f)
    {
        QStringList names;
        for (int i = 0; i < f.fileList()->ItemCount(); ++i)
            names << f.fileList()->FileData(i)->storedName;
        return names;
    }
    // Opens the row's file as a click would, and leaves the list's focus on it.
    static void openRow(TMainForm& f, int row)
    {
        f.fileList()->SelectItem(row);
        QTRY_COMPARE(FileNameOf(f.fileInfo().FileName), f.fileList()->FileData(row)->storedName);
        f.fileList()->currentView()->setFocus();
    }
    static QString FileNameOf(const QString& path) { return path.section(u'/', -1); }

private slots:
    void initTestCase()
    {
        config::LoadDefaultMessages();
        qputenv("XDG_DATA_HOME", QFile::encodeName(trashHome_.path()));
    }

    // Delete to the Trash: a row in the middle gives its place to the next one; Shift+Delete, once
    // confirmed, removes the last row for good and the new last row is selected.
    void deleteKeySelectsTheRowThatTookItsPlace()
    {
        QTemporaryDir dir;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        const QStringList before = rows(*form);
        QVERIFY(before.size() >= 4);
        openRow(*form, 1);
        const bool watch = form->fileList()->DirWatchEnable();
        PressKey(form.get(), Qt::Key_Delete);
        QCOMPARE(rows(*form), QStringList(before).mid(0, 1) + before.mid(2));
        QCOMPARE(form->fileList()->ItemIndex(), 1);
        QVERIFY(form->fileInfo().IsEmpty()); // the deleted file was open: closed
        QVERIFY(QFile::exists(trashHome_.filePath("Trash/files/" + before.at(1))));
        QVERIFY(QFile::exists(trashHome_.filePath("Trash/info/" + before.at(1) + ".trashinfo")));
        QCOMPARE(form->fileList()->DirWatchEnable(), watch);

        const int last = form->fileList()->ItemCount() - 1;
        const QString lastName = rows(*form).at(last);
        openRow(*form, last);
        WhenShown<TMessageForm>(
            this, [](TMessageForm& box) { QTest::mouseClick(box.button(widgets::mbYes), Qt::LeftButton); });
        PressKey(form.get(), Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(!QFile::exists(dir.filePath(lastName)));
        QVERIFY(!QFile::exists(trashHome_.filePath("Trash/files/" + lastName)));
        QCOMPARE(form->fileList()->ItemIndex(), form->fileList()->ItemCount() - 1);
        QCOMPARE(form->fileList()->DirWatchEnable(), watch);
    }

    // File menu rename of the open file: the row is renamed in place, the viewer follows.
    void renameKeepsTheOpenFileUnderItsNewName()
    {
        QTemporaryDir dir;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        openRow(*form, 2);
        const QString old = rows(*form).at(2);
        WhenShown<TInputForm>(this, [](TInputForm& dlg) {
            QCOMPARE(dlg.windowTitle(), config::MessageText(33));
            dlg.edit()->setText(QStringLiteral("renamed;1.png"));
            dlg.accept();
        });
        form->menus().action(MenuId::FileRenameItem)->trigger();
        QVERIFY(!QFile::exists(dir.filePath(old)));
        QVERIFY(QFile::exists(dir.filePath("renamed;1.png")));
        QCOMPARE(form->fileInfo().FileName, dir.filePath("renamed;1.png"));
        QCOMPARE(form->fileList()->FileData(2)->storedName, QStringLiteral("renamed;1.png"));
        QVERIFY(form->statusPanels()->text(0).contains(QStringLiteral("renamed;1.png")));
    }

    // A bookmark target of "Mo&ve to" moves the selected last row: the new last row is selected,
    // the open file is closed, the file is in the bookmarked folder.
    void moveToBookmarkSelectsTheNewLastRow()
    {
        QTemporaryDir dir, target;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        const int last = form->fileList()->ItemCount() - 1;
        const QString name = rows(*form).at(last);
        openRow(*form, last);
        emit form->bookmarks()->FileOperationRequested(target.path(), true);
        QVERIFY(QFile::exists(target.filePath(name)));
        QVERIFY(!QFile::exists(dir.filePath(name)));
        QCOMPARE(form->fileList()->ItemCount(), last);
        QCOMPARE(form->fileList()->ItemIndex(), last - 1);
        QVERIFY(form->fileInfo().IsEmpty());
        QVERIFY(form->fileCommands()->LastTargetFolder() == target.path());
    }

    // The picker of the second copy opens where the first one went; a cancelled picker changes
    // nothing.
    void secondCopyStartsAtTheFirstFolder()
    {
        QTemporaryDir dir, target;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        openRow(*form, 0);
        QStringList opened;
        auto pick = [&](bool accept) {
            WhenShown<QFileDialog>(this, [&, accept](QFileDialog& dlg) {
                opened << dlg.directory().absolutePath();
                if (accept) {
                    chooseFolder(dlg, target.path());
                } else {
                    dlg.reject();
                }
            });
        };
        pick(true);
        form->menus().action(MenuId::CopyBrowseItem)->trigger();
        QVERIFY(QFile::exists(target.filePath(rows(*form).at(0))));
        pick(false);
        form->fileList()->SelectItem(1);
        form->menus().action(MenuId::CopyBrowseItem)->trigger();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1), QFileInfo(target.path()).absoluteFilePath());
        QVERIFY(!QFile::exists(target.filePath(rows(*form).at(1))));
        QVERIFY(QFile::exists(dir.filePath(rows(*form).at(1))));
    }

    // Ctrl held: the name first, then the folder, whose prompt shows the new name.
    void copyAsksTheNameFirst()
    {
        QTemporaryDir dir, target;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        QString title;
        WhenShown<TInputForm>(this, [&](TInputForm& dlg) {
            QCOMPARE(dlg.windowTitle(), config::MessageText(29).replace("%s", "c.png"));
            dlg.edit()->setText(QStringLiteral("copy of c.png"));
            dlg.accept();
            WhenShown<QFileDialog>(this, [&](QFileDialog& picker) {
                title = picker.windowTitle();
                chooseFolder(picker, target.path());
            });
        });
        QVERIFY(
            form->fileCommands()->RunFileOperation(dir.filePath("c.png"), app::TFileCommand::Copy, {}, true, false));
        QCOMPARE(title, config::MessageText(31).replace("%s", "copy of c.png"));
        QVERIFY(QFile::exists(target.filePath("copy of c.png")));
        QVERIFY(QFile::exists(dir.filePath("c.png")));
    }

    void vanishedFileSaysFileNotFound()
    {
        QTemporaryDir dir;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        const bool watch = form->fileList()->DirWatchEnable();
        QString shown;
        WhenShown<TMessageForm>(this, [&](TMessageForm& box) {
            shown = box.message();
            QTest::mouseClick(box.button(widgets::mbOK), Qt::LeftButton);
        });
        QVERIFY(!form->fileCommands()->RunFileOperation(dir.filePath("gone.png"), app::TFileCommand::Delete, {}, false,
                                                        true));
        QCOMPARE(shown, config::MessageText(27));
        QCOMPARE(form->fileList()->DirWatchEnable(), watch);
    }

    void commandsAreEnabled()
    {
        QTemporaryDir dir;
        QVERIFY(MakePictureFolder(dir));
        auto form = make(dir.path());
        openRow(*form, 0);
        for (MenuId id : {MenuId::FileCopyToItem, MenuId::FileMoveToItem, MenuId::FileRenameItem,
                          MenuId::FileDeleteItem, MenuId::CopyBrowseItem, MenuId::MoveBrowseItem})
            QVERIFY2(form->menus().action(id)->isEnabled(), qPrintable(form->menus().action(id)->text()));
        form->bmManager()->Add(dir.path());
        form->bookmarks()->FileListMenuPopup();
        for (MenuId sub : {MenuId::CopyToItem, MenuId::MoveToItem})
            for (QAction* item : form->bookmarks()->SubmenuItems(sub))
                QVERIFY(item->isEnabled());
    }
};

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
