#pragma once
// The one table of settings keys (section, key, type, default, written back or not) and the
// reading rules of each type. Everything that reads or writes Zorvex.ini goes through it.
#include "platform/ProfileFile.h"

#include <QColor>
#include <QPalette>
#include <QStringList>

#include <array>
#include <cstdint>

namespace platform {

enum class SettingType { Flag, Integer, Byte, Colour, Text };

struct SettingKey {
    const char* section;
    const char* key;
    SettingType type;
    int def;                 // default of every type but Text
    const char* textDef;     // default of Text
    bool written;            // false: read only, changed by editing the file alone
};

enum class Setting {
    // "Common"
    FullScreenStartUp, CloseOnEscape, FlatButtons, ShowHS, WDiv, HDiv, RepeatSlideShow, Charset,
    PureCmdStart, Exts, BkColor, FsColor, AdvEnabled, PropChanges,
    // "Image"
    StretchImage, AnimateGIFs, SlideShowInterval, CenterImage, AutoSizeImage, TileImage,
    PNGInterlaced, TIFFCompression, JPEGQuality, JPEGSmooth, FS_StretchImage, FS_AutoSizeImage,
    FS_TileImage, RandomOrder,
    // "File"
    LastDir, VisibleFileBrowser, VisibleToolBar, VisibleStatusbar, SortBy, InvertSort, Details,
    CvtType,
    // "ColWidths", read and written by the file list
    clName, clSize, clType, clDate,
    // "Common" of the location file Zorvex.cfg
    WinDirIni,
    Count
};

inline constexpr const char* kDefaultExts =
    "*.wmf;*.emf;*.bmp;*.gif;*.jpg;*.jpe;*.jpeg;*.png;*.pcx;*.tif;*.tiff;*.pcd;*.tga;*.eps;*.ico;*.cur;*.ani;";

// A Windows colour value (0x00BBGGRR); with the top bit set it names a system colour.
inline constexpr int kSysColorFlag = int(0x80000000u);
inline constexpr int clBtnFace = int(0x8000000Fu);
inline constexpr int clBlack = 0;

using ST = SettingType;
inline constexpr std::array<SettingKey, size_t(Setting::Count)> kSettings{{
    {"Common", "FullScreenStartUp", ST::Flag, 0, nullptr, true},
    {"Common", "CloseOnEscape", ST::Flag, 1, nullptr, true},
    {"Common", "FlatButtons", ST::Flag, 1, nullptr, true},
    {"Common", "ShowHS", ST::Flag, 0, nullptr, true},
    {"Common", "WDiv", ST::Integer, 156, nullptr, true},
    {"Common", "HDiv", ST::Integer, 168, nullptr, true},
    {"Common", "RepeatSlideShow", ST::Flag, 1, nullptr, true},
    {"Common", "Charset", ST::Byte, 1, nullptr, false},
    {"Common", "PureCmdStart", ST::Flag, 0, nullptr, false},
    {"Common", "Exts", ST::Text, 0, kDefaultExts, true},
    {"Common", "BkColor", ST::Colour, clBtnFace, nullptr, true},
    {"Common", "FsColor", ST::Colour, clBlack, nullptr, true},
    {"Common", "AdvEnabled", ST::Flag, 0, nullptr, true},
    {"Common", "PropChanges", ST::Flag, 1, nullptr, true},
    {"Image", "StretchImage", ST::Flag, 0, nullptr, true},
    {"Image", "AnimateGIFs", ST::Flag, 1, nullptr, true},
    {"Image", "SlideShowInterval", ST::Integer, 3000, nullptr, true},
    {"Image", "CenterImage", ST::Flag, 1, nullptr, true},
    {"Image", "AutoSizeImage", ST::Flag, 1, nullptr, true},
    {"Image", "TileImage", ST::Flag, 0, nullptr, true},
    {"Image", "PNGInterlaced", ST::Flag, 0, nullptr, true},
    {"Image", "TIFFCompression", ST::Byte, 4, nullptr, true},
    {"Image", "JPEGQuality", ST::Byte, 80, nullptr, true},
    {"Image", "JPEGSmooth", ST::Byte, 0, nullptr, true},
    {"Image", "FS_StretchImage", ST::Flag, 0, nullptr, true},
    {"Image", "FS_AutoSizeImage", ST::Flag, 0, nullptr, true},
    {"Image", "FS_TileImage", ST::Flag, 0, nullptr, true},
    {"Image", "RandomOrder", ST::Flag, 0, nullptr, true},
    {"File", "LastDir", ST::Text, 0, "", true},
    {"File", "VisibleFileBrowser", ST::Flag, 1, nullptr, true},
    {"File", "VisibleToolBar", ST::Flag, 1, nullptr, true},
    {"File", "VisibleStatusbar", ST::Flag, 1, nullptr, true},
    {"File", "SortBy", ST::Byte, 0, nullptr, true},
    {"File", "InvertSort", ST::Flag, 0, nullptr, true},
    {"File", "Details", ST::Flag, 1, nullptr, true},
    {"File", "CvtType", ST::Byte, 2, nullptr, true},
    {"ColWidths", "clName", ST::Integer, 150, nullptr, true},
    {"ColWidths", "clSize", ST::Integer, 60, nullptr, true},
    {"ColWidths", "clType", ST::Integer, 130, nullptr, true},
    {"ColWidths", "clDate", ST::Integer, 100, nullptr, true},
    {"Common", "WinDirIni", ST::Flag, 0, nullptr, false},
}};

constexpr const SettingKey& Key(Setting s) { return kSettings[size_t(s)]; }
constexpr int DefaultValue(Setting s) { return Key(s).def; }
constexpr bool DefaultFlag(Setting s) { return Key(s).def != 0; }

// Section names of the settings file that hold lists rather than single keys.
inline constexpr const char* kColWidthsSection = "ColWidths";
inline constexpr const char* kPlacementSection = "Placement";
inline constexpr const char* kBookmarksSection = "Bookmarks";
inline constexpr const char* kCustomFiltersSection = "CustomFilters";
inline constexpr const char* kProgramsSection = "Programs";
inline constexpr const char* kQuickFilterHistorySection = "QuickFilterHistory";

// Reading by the key's type: a flag gives 0 or 1, a byte its low 8 bits, a colour its raw value.
int ReadSetting(const ProfileFile& file, Setting s);
bool ReadFlag(const ProfileFile& file, Setting s);
QString ReadText(const ProfileFile& file, Setting s);
// Writing: a flag as "0"/"1", every other number in signed decimal.
bool WriteSetting(ProfileFile& file, Setting s, int value);
bool WriteText(ProfileFile& file, Setting s, const QString& value);

// Resolves a colour value: a system colour (top bit set) from the palette, else 0x00BBGGRR.
QColor ColorFromValue(int value, const QPalette& palette = QPalette());

// A list section: writing erases it and writes "0", "1", ...; reading takes every key line of
// the section in file order, whatever its key, and keeps the value.
QStringList ReadStringList(const ProfileFile& file, const QString& section);
bool WriteStringList(const QStringList& list, ProfileFile& file, const QString& section);

} // namespace platform
