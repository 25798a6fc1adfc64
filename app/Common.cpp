#include "app/Common.h"

#include "platform/DirReader.h"

#include <QDir>

namespace app {

// Asked of the disk with the name's own bytes: QFileInfo cannot reach a name that is no UTF-8.
bool FolderExists(const QString& path)
{
    return !path.isEmpty() && (platform::PathAttributes(path) & platform::kAttrDirectory);
}

bool FileExists(const QString& path)
{
    const std::uint32_t attributes = path.isEmpty() ? 0 : platform::PathAttributes(path);
    return attributes && !(attributes & platform::kAttrDirectory);
}

QString FileFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = path.left(slash);
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? path.left(slash + 1) : folder;
}

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString AbsolutePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(path.startsWith(u'/') ? path : platform::CurrentDirectory() + u'/' + path);
}

} // namespace app
