#pragma once
// The command line: an optional file or folder and the case-sensitive switches.
#include <QString>
#include <QStringList>

namespace app {

inline const QString kSwitchFullScreen = QStringLiteral("/fs");
inline const QString kSwitchSlideShow = QStringLiteral("/s");
inline const QString kSwitchDontSave = QStringLiteral("/ds");
inline const QString kSwitchMaximized = QStringLiteral("/m");

// True when an argument after the program name (arguments[0]) equals text exactly.
bool HasSwitch(const QStringList& arguments, const QString& text);
bool IsSwitch(const QString& argument);

// The path with each component replaced by its name on disk: the exact name when it exists,
// else the first entry of its folder that matches without regard to case. A component found
// nowhere makes the whole result empty, so that it names nothing. "." and ".." stay as they
// are; a path without "/" comes back unchanged.
QString ExpandToLongPath(const QString& path);

} // namespace app
