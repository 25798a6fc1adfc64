#pragma once
// The rows of the folder list without a window: the root, the ancestors as open folders, the
// current folder, then its subfolders; the path each row stands for and its indentation.
#include "browser/FolderScan.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace browser {

enum class TFolderRowKind { Open, Current, Closed }; // root and ancestors, the folder, subfolders

struct TFolderRow {
    QString text; // the stored name ("/" for the root)
    TFolderRowKind kind = TFolderRowKind::Closed;
};

// directory: absolute, without a trailing "/" except the root "/".
std::vector<TFolderRow> BuildFolderRows(const QString& directory, const QStringList& subfolders);
int CurrentFolderRow(const std::vector<TFolderRow>& rows);
QString FolderRowPath(const QString& directory, const std::vector<TFolderRow>& rows, int row);
int FolderRowIndent(const QString& directory, const std::vector<TFolderRow>& rows, int row);

// Subfolders of the folder, "." and ".." left out, hidden ones only with showHidden (and ones
// both hidden and system only with both), sorted by name without regard to case.
QStringList ListSubfolders(const QString& directory, bool showHidden, bool showSystem);

// ListSubfolders on a worker thread; ended is called on the worker once the list is complete.
class TSubfolderRead {
public:
    TSubfolderRead(QString directory, bool showHidden, bool showSystem, std::function<void()> ended);
    ~TSubfolderRead(); // cancels the read and waits for the worker
    // True when the list is complete, at once for a small folder (see TReadProgress).
    bool waitSmall() { return progress_.waitSmall(); }
    QStringList take(); // the subfolders, once complete

private:
    std::atomic<bool> cancel_{false};
    TReadProgress progress_;
    QStringList result_;
    std::thread worker_;
};

// Resolves a folder path relative to the process's current directory: an existing file gives its
// folder. Empty when a folder on the way does not exist or cannot be entered.
QString ResolveFolder(const QString& path);

} // namespace browser
