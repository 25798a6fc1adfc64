#pragma once
// File filters: the built-in masks of the Filter menu and the custom filter records, stored as
// "name • mask" (a lone 0x95 byte written on Windows reads back as the same bullet).
#include <QString>

#include <array>

namespace browser {

inline constexpr QChar kFilterSeparator = QChar(0x2022);

struct BuiltInFilter {
    const char* item;     // the menu item's name
    const char* caption;
    const char* shortcut;
    const char* mask;     // nullptr: the supported-files mask
};

inline constexpr std::array<BuiltInFilter, 6> kBuiltInFilters{{
    {"ShowAllFilesItem", "Show &All Files", "Ctrl+F1", "*.*"},
    {"ShowAllSupItem", "Show All &Supported Files", "Ctrl+F2", nullptr},
    {"ShowImagesItem", "Show &Images Only", "Ctrl+F3",
     "*.wmf;*.emf;*.bmp;*.gif;*.jpg;*.jpe;*.jpeg;*.png;*.pcx;*.tif;*.tiff;*.pcd;*.tga;*.eps;"},
    {"ShowIconsItem", "Show Ico&ns Only", "Ctrl+F4", "*.ico;"},
    {"ShowCursorsItem", "Show &Cursors Only", "Ctrl+F5", "*.cur;*.ani;"},
    {"ShowIconLibsItem", "Show Icon Libraries Only", "Ctrl+F6", "*.exe;*.dll;*.icl;"},
}};

struct FilterRecord {
    QString name;
    QString mask;
};

// Words at the separator (runs count as one, leading ones skipped), each trimmed of blanks.
FilterRecord SplitFilterRecord(const QString& record);
// "name • mask", as the options dialog stores a record.
QString FormatFilterRecord(const QString& name, const QString& mask);
// The menu caption: the name, cut before its first "|".
QString FilterMenuCaption(const QString& record);

} // namespace browser
