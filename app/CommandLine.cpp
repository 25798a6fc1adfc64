#include "app/CommandLine.h"

#include "platform/DirReader.h"

namespace app {

bool HasSwitch(const QStringList& arguments, const QString& text)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i) == text)
            return true;
    return false;
}

bool IsSwitch(const QString& argument)
{
    return argument == kSwitchFullScreen || argument == kSwitchSlideShow || argument == kSwitchDontSave ||
           argument == kSwitchMaximized;
}

namespace {

// The on-disk name of name inside folder, or "" when it names nothing there.
QString longName(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return name;
    // Asked by the names' own bytes: QFileInfo and QDir cannot reach a name that is no UTF-8.
    const QString dir = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (platform::PathAttributes(dir + QLatin1Char('/') + name))
        return name;
    // The first in name order when several differ only in case, as a sorted listing gives it.
    QString found;
    platform::ReadDir(dir, platform::DirDetail::TypeOnly, [&](const platform::DirEntry& e) {
        const QString entry = platform::DecodeFileName(e.name);
        if (entry != QLatin1String(".") && entry != QLatin1String("..") &&
            entry.compare(name, Qt::CaseInsensitive) == 0 && (found.isEmpty() || entry < found))
            found = entry;
        return true;
    });
    return found;
}

} // namespace

QString ExpandToLongPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // The first part stands before any "/" ("" for an absolute path) and is kept as given.
    QString result = parts.first();
    QString onDisk = result;
    if (!result.isEmpty()) {
        const QString found = longName(QStringLiteral("."), result);
        onDisk = found.isEmpty() ? result : found;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString name = longName(onDisk, parts.at(i));
        // An emptied component would leave "//", which names the folder above here: the result
        // of a path that names nothing must name nothing.
        if (name.isEmpty() && !parts.at(i).isEmpty())
            return {};
        result += QLatin1Char('/') + name;
        onDisk += QLatin1Char('/') + name;
    }
    return result;
}

} // namespace app
