#pragma once
// The eight picture types that Zorvex can be the desktop's "Open" handler of: their class keys
// in the registry store, and their MIME types' default application in mimeapps.list.
#include "platform/Registry.h"

#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>

namespace desktop {

struct TAssocType {
    const char* listText;
    const char* extension;
    std::array<const char*, 2> extraExtensions; // null when unused
    const char* classKey;
    const char* description;
    int iconIndex;
};

inline constexpr int kAssocTypeCount = 8;
inline constexpr std::array<TAssocType, kAssocTypeCount> kAssocTypes{{
    {"JPG, JPE, JPEG", ".jpg", {".jpe", ".jpeg"}, "jpegfile", "JPEG Image", 1},
    {"GIF", ".gif", {nullptr, nullptr}, "giffile", "GIF Image", 2},
    {"BMP", ".bmp", {nullptr, nullptr}, "bmpfile", "BMP Image", 3},
    {"PCX", ".pcx", {nullptr, nullptr}, "pcxfile", "PCX Image", 4},
    {"TIF, TIFF", ".tif", {".tiff", nullptr}, "tifffile", "TIFF Image", 5},
    {"PNG", ".png", {nullptr, nullptr}, "pngfile", "PNG Image", 6},
    {"WMF", ".wmf", {nullptr, nullptr}, "wmffile", "Windows Metafile", 7},
    {"EMF", ".emf", {nullptr, nullptr}, "emffile", "Enhanced Metafile", 8},
}};

inline constexpr const char* kDdeCommand = "Open(\"%1\")";

// A value that could not be written after its key was opened.
class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// exe, a space and "%1" in quotes: also the test that a type is ours.
QString OpenCommand(const QString& exe);
// exe, a comma and the icon index.
QString IconLocation(const QString& exe, int iconIndex);

bool IsFileTypeRegistered(platform::Registry& reg, const QString& classKey, const QString& openCommand);
// True when every key was written; the first key that cannot be made ends it (false), leaving
// what was written. A value that cannot be written raises ERegistryError.
bool RegisterFileType(platform::Registry& reg, const QString& extension, const QString& classKey,
                      const QString& description, const QString& iconLocation, const QString& openCommand,
                      const QString& ddeCommand, const QString& ddeApplication, const QString& ddeTopic);
bool SetExtensionClass(platform::Registry& reg, const QString& extension, const QString& classKey);
// True when the command key could be opened; another program's command is left alone.
bool UnregisterFileType(platform::Registry& reg, const QString& classKey, const QString& openCommand);

// The MIME types of a row's extensions, from the MIME database.
QStringList AssocMimeTypes(const TAssocType& type);

// The state the options dialog shows: row i is ours when its open command is exe's.
std::array<bool, kAssocTypeCount> ReadAssociations(platform::Registry& reg, const QString& exe);

// Where a registered type takes effect on the desktop: the user's mimeapps.list, Zorvex's
// desktop entry in the user's applications folder. Empty paths: registry only.
struct TDesktopFiles {
    QString mimeApps;
    QString desktopEntry; // written while a type is ours, pointing at zorvex-open beside exe
    static TDesktopFiles ForUser();
};

// Registers the rows newly ticked and unregisters those newly unticked, in order; true when at
// least one row was handled (the caller then refreshes what shows type names and icons).
bool ApplyAssociations(platform::Registry& reg, const QString& exe, const std::array<bool, kAssocTypeCount>& initial,
                       const std::array<bool, kAssocTypeCount>& checked, const TDesktopFiles& desktop);

// The desktop entry's text for zorvex-open in programFolder, quoted as the format asks.
QString DesktopEntryText(const QString& programFolder);

} // namespace desktop
