#include "browser/FolderRows.h"

#include "platform/DirReader.h"

#include <QCollator>
#include <QDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace browser {

std::vector<TFolderRow> BuildFolderRows(const QString& directory, const QStringList& subfolders)
{
    std::vector<TFolderRow> rows;
    if (directory.isEmpty())
        return rows;
    const QStringList parts = directory.split('/', Qt::SkipEmptyParts);
    rows.push_back({QStringLiteral("/"), parts.isEmpty() ? TFolderRowKind::Current : TFolderRowKind::Open});
    for (qsizetype i = 0; i < parts.size(); ++i)
        rows.push_back({parts[i], i + 1 == parts.size() ? TFolderRowKind::Current : TFolderRowKind::Open});
    for (const QString& s : subfolders)
        rows.push_back({s, TFolderRowKind::Closed});
    return rows;
}

int CurrentFolderRow(const std::vector<TFolderRow>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == TFolderRowKind::Current)
            return static_cast<int>(i);
    return -1;
}

QString FolderRowPath(const QString& directory, const std::vector<TFolderRow>& rows, int row)
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return {};
    const TFolderRow& r = rows[static_cast<size_t>(row)];
    if (row == 0)
        return QStringLiteral("/");
    if (r.kind == TFolderRowKind::Current)
        return directory;
    if (r.kind == TFolderRowKind::Closed)
        return directory.endsWith('/') ? directory + r.text : directory + '/' + r.text;
    // Ancestor n: the part of the path before its (n + 1)-th "/".
    qsizetype at = -1;
    for (int n = 0; n <= row; ++n) {
        at = directory.indexOf('/', at + 1);
        if (at < 0)
            return directory;
    }
    return directory.left(at);
}

int FolderRowIndent(const QString& directory, const std::vector<TFolderRow>& rows, int row)
{
    if (row >= 0 && row < static_cast<int>(rows.size()) &&
        rows[static_cast<size_t>(row)].kind == TFolderRowKind::Closed)
        return 4 * static_cast<int>(directory.count('/')) + 6;
    return 4 * row + 2;
}

namespace {

QStringList readSubfolders(const QString& directory, bool showHidden, bool showSystem, const platform::TDirBatches& how)
{
    QStringList out;
    // A folder's link count is 2 plus its subfolders where the file system keeps it (ext4, xfs,
    // tmpfs; btrfs and others say 1): a folder of 100,000 files and no subfolder is not read.
    struct stat st {};
    if (::stat(platform::EncodeFileName(directory).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink == 2)
        return out;
    platform::ReadDirBatches(directory, platform::DirDetail::TypeOnly, how,
                             [&](std::span<const platform::DirEntry> entries) {
                                 for (const platform::DirEntry& e : entries) {
                                     if (!(e.attributes & platform::kAttrDirectory) || e.name == "." || e.name == "..")
                                         continue;
                                     if ((e.attributes & platform::kAttrHidden) && !showHidden)
                                         continue;
                                     if ((e.attributes & platform::kAttrSystem) && !showSystem)
                                         continue;
                                     out.push_back(platform::DecodeFileName(e.name));
                                 }
                                 return !(how.cancel && how.cancel->load());
                             });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(out.begin(), out.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b; // names that differ only in case keep a fixed order
    });
    return out;
}

} // namespace

QStringList ListSubfolders(const QString& directory, bool showHidden, bool showSystem)
{
    return readSubfolders(directory, showHidden, showSystem, platform::TDirBatches());
}

TSubfolderRead::TSubfolderRead(QString directory, bool showHidden, bool showSystem, std::function<void()> ended)
{
    worker_ = std::thread([this, directory = std::move(directory), showHidden, showSystem, ended = std::move(ended)] {
        platform::TDirBatches how;
        how.cancel = &cancel_;
        how.onNames = [this](size_t n, bool complete) { progress_.names(n, complete); };
        result_ = readSubfolders(directory, showHidden, showSystem, how);
        progress_.end();
        if (!cancel_)
            ended();
    });
}

TSubfolderRead::~TSubfolderRead()
{
    cancel_ = true;
    worker_.join();
}

QStringList TSubfolderRead::take()
{
    progress_.waitEnded();
    return std::move(result_);
}

QString ResolveFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString target = QDir::cleanPath(path.startsWith('/') ? path : platform::CurrentDirectory() + '/' + path);
    const std::uint32_t attributes = platform::PathAttributes(target);
    if (attributes && !(attributes & platform::kAttrDirectory))
        target = target.left(std::max<qsizetype>(1, target.lastIndexOf('/')));
    // Enter it to be sure it can be entered, then go back to where we were.
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString resolved;
    if (::chdir(platform::EncodeFileName(target).constData()) == 0)
        resolved = platform::CurrentDirectory();
    if (here >= 0) {
        if (::fchdir(here) != 0) {
            // The old folder has gone; the caller moves to the new one anyway.
        }
        ::close(here);
    }
    return resolved;
}

} // namespace browser
