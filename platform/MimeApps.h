#pragma once
// The user's default applications (the freedesktop mimeapps.list): Zorvex's desktop entry made
// the default of a MIME type, and taken back so that what was there before returns and only
// Zorvex's own entries go. What was there is kept in the registry store until then.
#include "platform/Registry.h"

#include <QString>

namespace platform {

inline constexpr const char* kDesktopId = "zorvex.desktop";

// $XDG_CONFIG_HOME/mimeapps.list (default ~/.config/mimeapps.list); empty without a home.
QString UserMimeAppsFile();

// Puts desktopId first in the type's "Default Applications" and "Added Associations" lists.
// Only the first take of a type records what it replaces. False when a file cannot be written.
bool TakeMimeDefault(const QString& mimeAppsFile, Registry& registry, const QString& mime,
                     const QString& desktopId = QString::fromLatin1(kDesktopId));
// Undoes TakeMimeDefault: a default that is still ours returns to its old value (or goes when
// there was none), our entry leaves the added list, and a section or file that the take made
// goes once it is empty. A type that the user gave to another program since keeps that choice.
bool ReleaseMimeDefault(const QString& mimeAppsFile, Registry& registry, const QString& mime,
                        const QString& desktopId = QString::fromLatin1(kDesktopId));

} // namespace platform
