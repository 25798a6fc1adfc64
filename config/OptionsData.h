#pragma once
// What the options dialog edits, apart from its windows: the values it is handed and gives back,
// its sheets and their codes, the interval rule, the colour palette and the list entries.
#include "platform/Settings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace config {

// The values the dialog works on; the two lists are the main window's own, edited in place.
struct TOptionsValues {
    using Setting = platform::Setting;
    // The settings table's defaults until filled.
    int slideInterval = platform::DefaultValue(Setting::SlideShowInterval);
    bool repeat = platform::DefaultFlag(Setting::RepeatSlideShow);
    bool random = platform::DefaultFlag(Setting::RandomOrder);
    int bkColor = platform::DefaultValue(Setting::BkColor);
    int fsColor = platform::DefaultValue(Setting::FsColor);
    bool center = platform::DefaultFlag(Setting::CenterImage);
    bool fullScreenStartUp = platform::DefaultFlag(Setting::FullScreenStartUp);
    bool closeOnEscape = platform::DefaultFlag(Setting::CloseOnEscape);
    bool flatButtons = platform::DefaultFlag(Setting::FlatButtons);
    bool showHidden = platform::DefaultFlag(Setting::ShowHS);
    QString exts = QString::fromLatin1(platform::kDefaultExts);
    bool pngInterlaced = platform::DefaultFlag(Setting::PNGInterlaced);
    int tiffCompression = platform::DefaultValue(Setting::TIFFCompression);
    int jpegQuality = platform::DefaultValue(Setting::JPEGQuality);
    int jpegSmooth = platform::DefaultValue(Setting::JPEGSmooth);
    bool colorManagement = platform::DefaultFlag(Setting::ColorManagement);
    bool operator==(const TOptionsValues&) const = default;
};

// Sheet codes, by which a caller opens the dialog on a sheet. 0 asks for the remembered one.
enum OptionsSheet : int {
    osRemembered = 0,
    osGeneral = 1,
    osConversion = 2,
    osAssociations = 3,
    osCustomFilters = 4,
    osPrograms = 5,
};

// The sheet to show for code: 0 the remembered sheet, 2 to 5 that sheet, anything else General.
int SheetForCode(int code, int remembered);

inline constexpr int kIntervalMin = 100; // the spin's range
inline constexpr int kIntervalMax = 10000;
inline constexpr int kIntervalStep = 100;
inline constexpr int kIntervalAcceptedMin = 0; // typed by hand, 0 to 99 pass too

// The interval edit's text as an interval: spaces removed, a decimal integer from 0 to 10000;
// nothing for any other text.
std::optional<int> ParseInterval(const QString& text);

// The colour pickers' palette, 4 rows of 5, as colour values (0x00BBGGRR).
inline constexpr std::array<int, 20> kPickerPalette{16777215, 255,     65280,    16711680, 12572607, 0,        127,
                                                    32512,    8323072, 15712159, 12566463, 65535,    16776960, 16711935,
                                                    15726591, 8355711, 32639,    8355584,  8323199,  10461087};
inline constexpr int kPaletteColumns = 5;

// The TIFF compression names, by their stored index.
inline constexpr std::array<const char*, 6> kTIFFCompressionNames{"None",      "CCITT", "FaxCCITT3",
                                                                  "FaxCCITT4", "LZW",   "PackBits"};

// The Associations sheet's rows, in list order: ticked where the type opens with Zorvex.
inline constexpr std::array<const char*, 8> kAssociationTexts{"JPG, JPE, JPEG", "GIF", "BMP", "PCX",
                                                              "TIF, TIFF",      "PNG", "WMF", "EMF"};
using TAssociationStates = std::array<bool, kAssociationTexts.size()>;

// A list entry's two texts (custom filter: name and mask; program: name and command).
struct TEntry {
    QString name;
    QString value;
    bool operator==(const TEntry&) const = default;
};
QList<TEntry> SplitEntries(const QStringList& records);
QStringList JoinEntries(const QList<TEntry>& entries);

// Up and Down: exchanges entry row with its neighbour (step -1 or +1); returns the neighbour's
// row, or -1 (nothing moved) without a row or at the end the step leads past.
int MoveEntry(QList<TEntry>& entries, int row, int step);

} // namespace config
