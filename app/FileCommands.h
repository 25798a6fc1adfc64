#pragma once
// The file commands of the main window: copy, move, rename and delete of the open file (File
// menu) or the selected one (the file list's menu, its Delete key, the bookmark targets), with
// the file list and the viewer brought up to date afterwards (RunFileOperation).
#include "browser/FileOp.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace browser {
class TQuickFileList;
}

namespace app {

enum class TFileCommand { Copy, Move, Rename, Delete };

class TFileCommands : public QObject {
    Q_OBJECT
public:
    struct Host {
        browser::TQuickFileList* fileList = nullptr;
        std::function<QString()> selectedFilePath;           // SelectedFilePath
        std::function<QString()> openFile;                   // the viewer's file, empty when none
        std::function<void(const QString&)> openFileRenamed; // the file path follows, then UpdateAll
        std::function<void()> closeImage;                    // CloseImage
        std::function<void()> refreshDir;                    // the refresh command's routine
        std::function<void(bool)> setSuppressOpen;           // moving the list's selection must not open
        QWidget* window = nullptr;
    };

    explicit TFileCommands(Host host, QObject* parent = nullptr);

    // path empty: the file selected in the list; target empty: ask with the folder picker.
    // True when the operation was carried out.
    bool RunFileOperation(const QString& path, TFileCommand op, const QString& target, bool askName, bool allowUndo);

    // The handlers; Ctrl and Shift are read when the command is given.
    void FileCopyToItemClick();
    void FileMoveToItemClick();
    void FileRenameItemClick();
    void FileDeleteItemClick();
    void CopyToItemClick();
    void MoveToItemClick();
    void RenameItemClick();
    void DeleteItemClick();
    // A bookmark item of "&Copy to" or "Mo&ve to".
    void BookmarkTargetClick(const QString& folder, bool move);
    // The file list's Delete key.
    void DeleteSelected(bool permanently);

    QString LastTargetFolder() const { return lastTarget_; }
    browser::TFileOperation* FileOper() const { return fileOper_; }

private:
    void updateList(TFileCommand op, const QString& path, const QString& destination, bool inListFolder);

    Host host_;
    browser::TFileOperation* fileOper_;
    QString lastTarget_; // the folder of the last copy or move, for the picker's next start
};

} // namespace app
