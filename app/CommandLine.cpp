#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>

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
    const QString dir = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (QFileInfo::exists(dir + QLatin1Char('/') + name))
        return name;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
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
