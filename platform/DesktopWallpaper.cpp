#include "platform/DesktopWallpaper.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// A GVariant string: single quotes, with the quote and the backslash escaped.
QString VariantString(QString s)
{
    s.replace(u'\\', QLatin1String("\\\\"));
    s.replace(u'\'', QLatin1String("\\'"));
    return u'\'' + s + u'\'';
}

QString Found(const char* program) { return QStandardPaths::findExecutable(QString::fromLatin1(program)); }

bool Run(const DesktopCommand& c, QString* output = nullptr, QString* error = nullptr)
{
    QProcess p;
    p.start(c.program, c.arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        if (error)
            *error = QStringLiteral("%1 did not finish").arg(c.program);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

} // namespace

DesktopKind DetectDesktop()
{
    const QStringList names = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).toUpper().split(u':');
    for (const QString& n : names) {
        if (n == QLatin1String("GNOME") || n == QLatin1String("UNITY") || n == QLatin1String("BUDGIE") ||
            n == QLatin1String("PANTHEON"))
            return DesktopKind::Gnome;
        if (n == QLatin1String("XFCE"))
            return DesktopKind::Xfce;
        if (n == QLatin1String("KDE"))
            return DesktopKind::Plasma;
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !Found("feh").isEmpty())
        return DesktopKind::XRoot;
    return DesktopKind::Unknown;
}

QList<DesktopCommand> WallpaperCommands(DesktopKind kind, const QString& path, int mode,
                                        const QStringList& xfceImageProperties)
{
    const bool remove = path.isEmpty();
    const bool tiled = mode == 0 || mode == 4;
    QList<DesktopCommand> out;
    switch (kind) {
    case DesktopKind::Gnome: {
        const QString gs = QStringLiteral("gsettings");
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        const QString option = remove      ? QStringLiteral("none")
                               : tiled     ? QStringLiteral("wallpaper")
                               : mode == 2 ? QStringLiteral("stretched")
                                           : QStringLiteral("centered");
        if (!remove) {
            const QString uri = VariantString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
            out << DesktopCommand{gs, {"set", schema, "picture-uri", uri}}
                << DesktopCommand{gs, {"set", schema, "picture-uri-dark", uri}};
        }
        out << DesktopCommand{gs, {"set", schema, "picture-options", VariantString(option)}};
        break;
    }
    case DesktopKind::Xfce: {
        // image-style: 0 none, 1 centred, 2 tiled, 3 stretched.
        const QString style = QString::number(remove ? 0 : tiled ? 2 : mode == 2 ? 3 : 1);
        QStringList images = xfceImageProperties;
        if (images.isEmpty())
            images << QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image");
        for (const QString& image : images) {
            const QString base = image.left(image.lastIndexOf(u'/') + 1);
            if (!remove)
                out << DesktopCommand{"xfconf-query",
                                      {"-c", "xfce4-desktop", "-p", image, "--create", "-t", "string", "-s", path}};
            out << DesktopCommand{
                "xfconf-query",
                {"-c", "xfce4-desktop", "-p", base + "image-style", "--create", "-t", "int", "-s", style}};
        }
        break;
    }
    case DesktopKind::Plasma:
        if (!remove)
            out << DesktopCommand{"plasma-apply-wallpaperimage", {path}};
        break;
    case DesktopKind::XRoot:
        if (!remove)
            out << DesktopCommand{"feh",
                                  {"--no-fehbg",
                                   tiled       ? "--bg-tile"
                                   : mode == 2 ? "--bg-scale"
                                               : "--bg-center",
                                   path}};
        break;
    case DesktopKind::Unknown: break;
    }
    return out;
}

QString ApplyDesktopWallpaper(const QString& path, int mode)
{
    const DesktopKind kind = DetectDesktop();
    if (kind == DesktopKind::Unknown)
        return QStringLiteral("The wallpaper is saved, but this desktop is not one that Zorvex can set it on "
                              "(GNOME, Xfce, Plasma, or X with feh).");
    QStringList xfceImages;
    if (kind == DesktopKind::Xfce) {
        QString listing;
        if (Run({"xfconf-query", {"-c", "xfce4-desktop", "-l"}}, &listing))
            for (const QString& p : listing.split(u'\n', Qt::SkipEmptyParts))
                if (p.endsWith(QLatin1String("/last-image")))
                    xfceImages << p.trimmed();
    }
    const QList<DesktopCommand> commands = WallpaperCommands(kind, path, mode, xfceImages);
    if (commands.isEmpty())
        return QStringLiteral("This desktop offers no way to remove the wallpaper from outside.");
    for (const DesktopCommand& c : commands) {
        if (Found(c.program.toLocal8Bit().constData()).isEmpty())
            return QStringLiteral("%1 is not installed: the desktop was not told about the wallpaper.").arg(c.program);
        QString error;
        if (!Run(c, nullptr, &error))
            return QStringLiteral("The desktop refused the wallpaper: %1").arg(error.isEmpty() ? c.program : error);
    }
    return {};
}

} // namespace platform
