#include "platform/MimeTypes.h"

#include <QDir>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace platform {

namespace {
MimeFacts factsOf(const QMimeType& t) { return MimeFacts{t.comment(), t.iconName(), t.genericIconName()}; }
} // namespace

MimeFacts MimeFactsForName(const QString& fileName)
{
    static const QMimeDatabase db;
    return factsOf(db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

MimeFacts MimeFactsForFolder()
{
    static const QMimeDatabase db;
    return factsOf(db.mimeTypeForName(QStringLiteral("inode/directory")));
}

namespace {
// Without a desktop session (a bare X server, a window manager of its own) Qt knows no icon
// theme and every file would get the same icon; fall back to a full theme that is installed.
void ensureIconTheme()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths << dir;
        QIcon::setThemeSearchPaths(paths);
        const QString theme = QIcon::themeName();
        if (!theme.isEmpty() && theme != QLatin1String("hicolor"))
            return true;
        for (const char* candidate : {"Adwaita", "breeze", "gnome", "oxygen"})
            for (const QString& dir : paths)
                if (QDir(dir + '/' + QLatin1String(candidate)).exists()) {
                    QIcon::setFallbackThemeName(QLatin1String(candidate));
                    return true;
                }
        return true;
    }();
    (void)done;
}
} // namespace

QIcon MimeIcon(const MimeFacts& facts)
{
    ensureIconTheme();
    QIcon icon = QIcon::fromTheme(facts.iconName);
    if (icon.isNull())
        icon = QIcon::fromTheme(facts.genericIconName);
    return icon;
}

} // namespace platform
