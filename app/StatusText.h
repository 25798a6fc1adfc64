#pragma once
// The four texts of the main window's status bar, composed from what is known of the shown
// picture. Pure functions: the window only copies the result into its panels.
#include <QString>

#include <array>
#include <cstdint>

namespace app {

// "True color" for 16777216, otherwise "<n> colors".
QString ColorDepthText(std::int64_t colors);
// 2 to the power of bits; 0 for bits <= 0. 32-bit and deeper pictures count as true color
// (the extra bits are alpha), since 2^32 and beyond no longer name a palette size.
std::int64_t ColorCountForBits(int bits);

QString GifAttributesText(bool transparent, bool interlaced, bool animated, int frameCount, int currentFrame,
                          bool animationOff);

// Replaces each "%d" of a message text in turn; other "%" sequences stay as they are, so a
// translated text can never make the formatter read arguments it was not given.
QString FormatMessage(QString text, std::initializer_list<long long> numbers);

enum class PictureType { Bitmap, Gif, Other };

inline constexpr int kKindTiff = 5;
inline constexpr int kKindCursor = 12;
inline constexpr int kKindAnimatedCursor = 13;
inline constexpr int kKindNone = 15;

struct StatusFacts {
    QString fileName;           // the record's full path; empty when no load was attempted
    QString loadError;          // why the load of fileName failed, when it did
    bool truncated = false;     // the file ended early; the picture shows what it held
    bool profileBroken = false; // the colour profile is unusable; the pixels show as stored
    int kind = kKindNone;       // image kind, 15 when no picture is open
    PictureType type = PictureType::Bitmap;
    int width = 0;
    int height = 0;
    int bits = 0;
    QString formatName;
    QString description;
    int pageCount = 0;
    int pageNumber = 0;
    // GIF pictures
    int gifColors = 0;
    QString gifVersion;
    bool transparent = false;
    bool interlaced = false;
    int frameCount = 0;
    int currentFrame = 0; // 0-based
    bool animate = true;
    // The zoom shown, in percent, across and down; shown beside the size when not 100.
    int zoomX = 100;
    int zoomY = 100;
};

struct StatusTexts {
    std::array<QString, 4> panel;
    bool bold = false;
    bool operator==(const StatusTexts&) const = default;
};

StatusTexts ComposeStatus(const StatusFacts& facts);

// A reason as the middle of a sentence: "The file is truncated" becomes "the file is truncated";
// a leading abbreviation ("EPS pictures ...") or name ("Ghostscript ...") keeps its capital.
QString ReasonInSentence(const QString& reason);

inline constexpr std::array<int, 4> kStatusPanelWidths{0, 125, 60, 255};
// Panel 0 takes what panels 1 to 3 leave of the bar (never below 0).
std::array<int, 4> StatusPanelWidths(int barWidth);

} // namespace app
