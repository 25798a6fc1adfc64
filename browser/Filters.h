#pragma once
// File filters: the built-in masks of the Filter menu and the custom filter records, stored as
// "name • mask" (a lone 0x95 byte written on Windows reads back as the same bullet).
#include <QString>

#include <array>

namespace browser {

inline constexpr QChar kFilterSeparator = QChar(0x2022);

// The masks of the Filter menu's built-in filters (all files, supported files, images, icons,
// cursors, icon libraries); the main window's menu table holds their items.
struct BuiltInFilter {
    const char* mask; // nullptr: the supported-files mask
};

inline constexpr std::array<BuiltInFilter, 6> kBuiltInFilters{{
    {"*.*"},
    {nullptr},
    {"*.wmf;*.emf;*.bmp;*.gif;*.jpg;*.jpe;*.jpeg;*.png;*.pcx;*.tif;*.tiff;*.pcd;*.tga;*.eps;"
     "*.webp;*.avif;*.heic;*.heif;*.jxl;*.svg;*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2;"},
    {"*.ico;"},
    {"*.cur;*.ani;"},
    {"*.exe;*.dll;*.icl;"},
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
