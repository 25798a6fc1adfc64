#pragma once
// Telling the running desktop about a new wallpaper: GNOME and its kin through gsettings, Xfce
// through xfconf-query, Plasma through plasma-apply-wallpaperimage, a bare X session through
// feh's root-window setting. Every program runs with an argument list, never a shell.
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

enum class DesktopKind { Gnome, Xfce, Plasma, XRoot, Unknown };

// From XDG_CURRENT_DESKTOP; a session with neither a known desktop nor feh is Unknown.
DesktopKind DetectDesktop();

struct DesktopCommand {
    QString program;
    QStringList arguments;
};

// The commands that show path in the given mode (0 tile, 1 centre, 2 stretch, 3 positioned,
// 4 positioned and tiled); an empty path removes the wallpaper. Desktops that cannot place a
// picture at an origin centre it (3) or tile it (4). Xfce's monitors are named by the caller
// (xfconf's "last-image" properties); none: the usual first screen.
QList<DesktopCommand> WallpaperCommands(DesktopKind kind, const QString& path, int mode,
                                        const QStringList& xfceImageProperties = {});

// Runs them for the desktop in use. Empty on success, else a message for the user.
QString ApplyDesktopWallpaper(const QString& path, int mode);

} // namespace platform
