#include "app/FileCommands.h"

#include "app/Common.h"
#include "browser/BrowseDr.h"
#include "browser/QuickFileList.h"
#include "config/MessageTable.h"
#include "platform/DirReader.h"
#include "platform/ProgramFolder.h"
#include "widgets/MessageDlg.h"
#include "widgets/NamePrompt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <sys/stat.h>

namespace app {

namespace {

bool ctrlHeld() { return QGuiApplication::keyboardModifiers() & Qt::ControlModifier; }
bool shiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

// A name of the file system, also a dangling link or a file we may not read.
bool somethingAt(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(platform::EncodeFileName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

QString withName(int message, const QString& name)
{
    return config::MessageText(message).replace(QLatin1String("%s"), name);
}

// Turns the list's directory watch back to what it was on every way out.
struct WatchRestore {
    browser::TQuickFileList* list;
    bool watch;
    ~WatchRestore() { list->setDirWatchEnable(watch); }
};

} // namespace

TFileCommands::TFileCommands(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)), fileOper_(new browser::TFileOperation(host_.window, this))
{
    fileOper_->setFlags(browser::fofAllowUndo);
    fileOper_->setOperation(browser::TFileOp::foCopy);
}

bool TFileCommands::RunFileOperation(const QString& givenPath, TFileCommand op, const QString& givenTarget,
                                     bool askName, bool allowUndo)
{
    const QString path = givenPath.isEmpty() ? host_.selectedFilePath() : givenPath;
    if (!somethingAt(path)) {
        widgets::MessageDlg(host_.window, config::MessageText(27), widgets::TMsgDlgType::mtError, widgets::mbOK);
        return false;
    }
    QString name = FileNameOf(path);
    QString destination;
    const bool move = op == TFileCommand::Move;
    if (op == TFileCommand::Copy || move) {
        if (askName && !widgets::NameQuery(host_.window, withName(move ? 30 : 29, name), config::MessageText(28), name))
            return false;
        QString target = givenTarget;
        if (target.isEmpty())
            target = browser::PickFolder(host_.window, withName(move ? 32 : 31, name), lastTarget_);
        if (target.isEmpty())
            return false;
        lastTarget_ = target;
        destination = platform::IncludeTrailingSlash(target) + name;
    } else if (op == TFileCommand::Rename) {
        if (!widgets::NameQuery(host_.window, config::MessageText(33), config::MessageText(28), name))
            return false;
        destination = platform::IncludeTrailingSlash(FileFolder(path)) + name;
    }

    QCoreApplication::processEvents(); // the prompts leave the screen first
    browser::TQuickFileList* list = host_.fileList;
    const WatchRestore restore{list, list->DirWatchEnable()};
    const QString listFolder = list->Directory();
    const bool inListFolder = platform::IncludeTrailingSlash(FileFolder(path)) == listFolder;
    const bool intoListFolder =
        !destination.isEmpty() && platform::IncludeTrailingSlash(FileFolder(destination)) == listFolder;
    if (inListFolder || intoListFolder)
        list->setDirWatchEnable(false);

    static constexpr browser::TFileOp kOps[] = {browser::TFileOp::foCopy, browser::TFileOp::foMove,
                                                browser::TFileOp::foRename, browser::TFileOp::foDelete};
    fileOper_->setOperation(kOps[int(op)]);
    fileOper_->setFlags(allowUndo ? fileOper_->Flags() | browser::fofAllowUndo
                                  : fileOper_->Flags() & ~unsigned(browser::fofAllowUndo));
    fileOper_->setFilesFrom({path});
    fileOper_->setFilesTo(destination.isEmpty() ? QStringList() : QStringList{destination});
    if (!fileOper_->Execute() || fileOper_->OperationAborted())
        return false;
    // A taken name may have been kept beside: the file is where the operation put it.
    if (!fileOper_->Results().isEmpty() && !destination.isEmpty())
        destination = fileOper_->Results().constFirst();
    updateList(op, path, destination, inListFolder || (op == TFileCommand::Copy && intoListFolder));
    return true;
}

void TFileCommands::updateList(TFileCommand op, const QString& path, const QString& destination, bool inListFolder)
{
    browser::TQuickFileList* list = host_.fileList;
    const bool wasOpen = host_.openFile && host_.openFile() == path;
    auto select = [this, list](int row) {
        if (row < 0)
            return;
        host_.setSuppressOpen(true);
        list->SelectItem(row);
        list->EnsureVisible(row);
        host_.setSuppressOpen(false);
    };
    switch (op) {
    case TFileCommand::Copy:
        // A copy into the shown folder shows up now, with the selection where it was (the
        // watch was off while it was made).
        if (inListFolder) {
            const QString selected = list->SelectedStoredName();
            host_.refreshDir();
            select(list->FindItem(selected));
        }
        break;
    case TFileCommand::Rename:
        if (inListFolder)
            if (const int row = list->FindItem(FileNameOf(path)); row >= 0) {
                if (FileFolder(destination) == FileFolder(path))
                    list->RenameItem(row, FileNameOf(destination));
                else
                    host_.refreshDir();
            }
        if (wasOpen)
            host_.openFileRenamed(destination);
        break;
    case TFileCommand::Move:
    case TFileCommand::Delete: {
        const int index = list->ItemIndex();
        host_.refreshDir();
        if (index >= 0 && list->ItemCount() > 0)
            select(std::min(index, list->ItemCount() - 1));
        if (wasOpen)
            host_.closeImage();
        break;
    }
    }
}

void TFileCommands::FileCopyToItemClick()
{
    if (host_.openFile)
        RunFileOperation(host_.openFile(), TFileCommand::Copy, {}, ctrlHeld(), false);
}

void TFileCommands::FileMoveToItemClick()
{
    if (host_.openFile)
        RunFileOperation(host_.openFile(), TFileCommand::Move, {}, ctrlHeld(), false);
}

void TFileCommands::FileRenameItemClick()
{
    if (host_.openFile)
        RunFileOperation(host_.openFile(), TFileCommand::Rename, {}, false, false);
}

void TFileCommands::FileDeleteItemClick()
{
    if (host_.openFile)
        RunFileOperation(host_.openFile(), TFileCommand::Delete, {}, false, !shiftHeld());
}

void TFileCommands::CopyToItemClick() { RunFileOperation({}, TFileCommand::Copy, {}, ctrlHeld(), false); }
void TFileCommands::MoveToItemClick() { RunFileOperation({}, TFileCommand::Move, {}, ctrlHeld(), false); }
void TFileCommands::RenameItemClick() { RunFileOperation({}, TFileCommand::Rename, {}, false, false); }
void TFileCommands::DeleteItemClick() { RunFileOperation({}, TFileCommand::Delete, {}, false, !shiftHeld()); }

void TFileCommands::BookmarkTargetClick(const QString& folder, bool move)
{
    // A bookmark's caption ends at its first "|"; the folder is what stands before it.
    const QString target = folder.section(u'|', 0, 0);
    RunFileOperation({}, move ? TFileCommand::Move : TFileCommand::Copy, target, ctrlHeld(), false);
}

void TFileCommands::DeleteSelected(bool permanently)
{
    RunFileOperation({}, TFileCommand::Delete, {}, false, !permanently);
}

} // namespace app
