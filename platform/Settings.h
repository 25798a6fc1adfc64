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

// Who reads and writes a key: the main window's settings loop, the file list (its column
// widths) or the settings location (Zorvex.cfg).
enum class SettingOwner { Form, FileList, Location };

struct SettingKey {
    const char* section;
    const char* key;
    SettingType type;
    int def;             // default of every type but Text
    const char* textDef; // default of Text
    bool written;        // false: read only, changed by editing the file alone
    SettingOwner owner;
};

// Section names of the settings file.
inline constexpr const char* kCommonSection = "Common";
inline constexpr const char* kImageSection = "Image";
inline constexpr const char* kFileSection = "File";
inline constexpr const char* kColWidthsSection = "ColWidths";
inline constexpr const char* kPlacementSection = "Placement";
inline constexpr const char* kBookmarksSection = "Bookmarks";
inline constexpr const char* kCustomFiltersSection = "CustomFilters";
inline constexpr const char* kProgramsSection = "Programs";
inline constexpr const char* kQuickFilterHistorySection = "QuickFilterHistory";

// The mask of the supported files: the "Exts" default and the Filter menu's supported files.
inline constexpr const char* kDefaultExts =
    "*.wmf;*.emf;*.bmp;*.gif;*.jpg;*.jpe;*.jpeg;*.png;*.pcx;*.tif;*.tiff;*.pcd;*.tga;*.eps;*.ico;*.cur;*.ani;"
    "*.webp;*.avif;*.heic;*.heif;*.jxl;*.svg;*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2;";

// A Windows colour value (0x00BBGGRR); with the top bit set it names a system colour.
inline constexpr int kSysColorFlag = int(0x80000000u);
inline constexpr int clBtnFace = int(0x8000000Fu);
inline constexpr int clBlack = 0;

// Every key, one row each: name, section, type, default, text default, written back, owner.
// The enum Setting and the table kSettings are both made from these rows, so they cannot drift.
#define ZORVEX_SETTINGS(X)                                                                                             \
    X(FullScreenStartUp, kCommonSection, Flag, 0, nullptr, true, Form)                                                 \
    X(CloseOnEscape, kCommonSection, Flag, 1, nullptr, true, Form)                                                     \
    X(FlatButtons, kCommonSection, Flag, 1, nullptr, true, Form)                                                       \
    X(ShowHS, kCommonSection, Flag, 0, nullptr, true, Form)                                                            \
    X(WDiv, kCommonSection, Integer, 156, nullptr, true, Form)                                                         \
    X(HDiv, kCommonSection, Integer, 168, nullptr, true, Form)                                                         \
    X(RepeatSlideShow, kCommonSection, Flag, 1, nullptr, true, Form)                                                   \
    X(Charset, kCommonSection, Byte, 1, nullptr, false, Form)                                                          \
    X(PureCmdStart, kCommonSection, Flag, 0, nullptr, false, Form)                                                     \
    X(Exts, kCommonSection, Text, 0, kDefaultExts, true, Form)                                                         \
    X(BkColor, kCommonSection, Colour, clBtnFace, nullptr, true, Form)                                                 \
    X(FsColor, kCommonSection, Colour, clBlack, nullptr, true, Form)                                                   \
    X(AdvEnabled, kCommonSection, Flag, 0, nullptr, true, Form)                                                        \
    X(PropChanges, kCommonSection, Flag, 1, nullptr, true, Form)                                                       \
    X(StretchImage, kImageSection, Flag, 0, nullptr, true, Form)                                                       \
    X(AnimateGIFs, kImageSection, Flag, 1, nullptr, true, Form)                                                        \
    X(SlideShowInterval, kImageSection, Integer, 3000, nullptr, true, Form)                                            \
    X(CenterImage, kImageSection, Flag, 1, nullptr, true, Form)                                                        \
    X(AutoSizeImage, kImageSection, Flag, 1, nullptr, true, Form)                                                      \
    X(TileImage, kImageSection, Flag, 0, nullptr, true, Form)                                                          \
    X(PNGInterlaced, kImageSection, Flag, 0, nullptr, true, Form)                                                      \
    X(TIFFCompression, kImageSection, Byte, 4, nullptr, true, Form)                                                    \
    X(JPEGQuality, kImageSection, Byte, 80, nullptr, true, Form)                                                       \
    X(JPEGSmooth, kImageSection, Byte, 0, nullptr, true, Form)                                                         \
    X(FS_StretchImage, kImageSection, Flag, 0, nullptr, true, Form)                                                    \
    X(FS_AutoSizeImage, kImageSection, Flag, 0, nullptr, true, Form)                                                   \
    X(FS_TileImage, kImageSection, Flag, 0, nullptr, true, Form)                                                       \
    X(RandomOrder, kImageSection, Flag, 0, nullptr, true, Form)                                                        \
    X(KeepZoom, kImageSection, Flag, 0, nullptr, true, Form)                                                           \
    X(ColorManagement, kImageSection, Flag, 1, nullptr, true, Form)                                                    \
    X(LastDir, kFileSection, Text, 0, "", true, Form)                                                                  \
    X(VisibleFileBrowser, kFileSection, Flag, 1, nullptr, true, Form)                                                  \
    X(VisibleToolBar, kFileSection, Flag, 1, nullptr, true, Form)                                                      \
    X(VisibleStatusbar, kFileSection, Flag, 1, nullptr, true, Form)                                                    \
    X(SortBy, kFileSection, Byte, 0, nullptr, true, Form)                                                              \
    X(InvertSort, kFileSection, Flag, 0, nullptr, true, Form)                                                          \
    X(Details, kFileSection, Flag, 1, nullptr, true, Form)                                                             \
    X(ViewStyle, kFileSection, Byte, 0, nullptr, true, Form) /* 0 rows, 1 thumbnails */                                \
    X(CvtType, kFileSection, Byte, 2, nullptr, true, Form)                                                             \
    X(clName, kColWidthsSection, Integer, 150, nullptr, true, FileList)                                                \
    X(clSize, kColWidthsSection, Integer, 60, nullptr, true, FileList)                                                 \
    X(clType, kColWidthsSection, Integer, 130, nullptr, true, FileList)                                                \
    X(clDate, kColWidthsSection, Integer, 100, nullptr, true, FileList)                                                \
    X(WinDirIni, kCommonSection, Flag, 0, nullptr, false, Location)

enum class Setting {
#define ZORVEX_SETTING_NAME(name, ...) name,
    ZORVEX_SETTINGS(ZORVEX_SETTING_NAME)
#undef ZORVEX_SETTING_NAME
        Count
};

inline constexpr std::array<SettingKey, size_t(Setting::Count)> kSettings{{
#define ZORVEX_SETTING_ROW(name, section, type, def, textDef, written, owner)                                          \
    {section, #name, SettingType::type, def, textDef, written, SettingOwner::owner},
    ZORVEX_SETTINGS(ZORVEX_SETTING_ROW)
#undef ZORVEX_SETTING_ROW
}};

constexpr const SettingKey& Key(Setting s) { return kSettings[size_t(s)]; }
constexpr int DefaultValue(Setting s) { return Key(s).def; }
constexpr bool DefaultFlag(Setting s) { return Key(s).def != 0; }

// The file list's four column widths, in column order (name, size, type, date).
inline constexpr std::array<Setting, 4> kColumnWidthSettings{Setting::clName, Setting::clSize, Setting::clType,
                                                             Setting::clDate};

// Reading by the key's type: a flag gives 0 or 1, a byte its low 8 bits, a colour its raw value.
int ReadSetting(const ProfileFile& file, Setting s);
bool ReadFlag(const ProfileFile& file, Setting s);
QString ReadText(const ProfileFile& file, Setting s);
// Writing: a flag as "0"/"1", every other number in signed decimal.
bool WriteSetting(ProfileFile& file, Setting s, int value);
bool WriteText(ProfileFile& file, Setting s, const QString& value);

// The value of every key, indexed by the key: the schema defaults until read. Numbers of every
// type but Text are kept as int (a byte already cut to 8 bits, a flag as 0 or 1).
class TSettingValues {
public:
    TSettingValues();
    int value(Setting s) const { return numbers_[size_t(s)]; }
    bool flag(Setting s) const { return value(s) != 0; }
    const QString& text(Setting s) const { return texts_[size_t(s)]; }
    void set(Setting s, int v) { numbers_[size_t(s)] = v; }
    void setText(Setting s, const QString& v) { texts_[size_t(s)] = v; }
    // Reads the key from the file by its type (Text into text, the others into value).
    void read(const ProfileFile& file, Setting s);
    bool write(ProfileFile& file, Setting s) const;

private:
    std::array<int, size_t(Setting::Count)> numbers_{};
    std::array<QString, size_t(Setting::Count)> texts_;
};

// Resolves a colour value: a system colour (top bit set) from the palette, else 0x00BBGGRR.
QColor ColorFromValue(int value, const QPalette& palette = QPalette());

// A list section: writing erases it and writes "0", "1", ...; reading takes every key line of
// the section in file order, whatever its key, and keeps the value.
QStringList ReadStringList(const ProfileFile& file, const QString& section);
bool WriteStringList(const QStringList& list, ProfileFile& file, const QString& section);

} // namespace platform
