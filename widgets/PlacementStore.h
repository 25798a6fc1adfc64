#pragma once
// The window-placement store: a window's state and normal rectangle kept in a settings-file
// section with the keys of the classic placement record ("Flags", "ShowCmd", "PixelsPerInch",
// "MinMaxPos", "NormPos"), mapped onto Qt's geometry and window state.
#include <QRect>
#include <QString>

#include <array>
#include <optional>

class QWidget;

namespace platform {
class ProfileFile;
}

namespace widgets {

enum class TPlacementState { Normal, Minimized, Maximized };

struct TWindowPlacement {
    int Flags = 0;
    int ShowCmd = 1;
    std::optional<int> PixelsPerInch;
    std::optional<std::array<int, 4>> MinMaxPos; // minimized x, y, maximized x, y
    std::optional<QRect> NormPos;                // left, top, right, bottom (exclusive)
};

// 1, 5, 9 normal; 2, 6, 7 minimized; 3 maximized; anything else normal.
TPlacementState StateOfShowCmd(int showCmd);
// "%d,%d,%d,%d"; a missing or malformed number takes the matching one of current.
std::array<int, 4> ParseFourInts(const QString& text, const std::array<int, 4>& current);
QString FormatFourInts(const std::array<int, 4>& v);

// The rectangle moved, and shrunk where it is larger, so that it lies within available.
QRect FitIntoArea(const QRect& r, const QRect& available);

TWindowPlacement ReadPlacement(const platform::ProfileFile& file, const QString& section, const QRect& current);
bool WritePlacement(platform::ProfileFile& file, const QString& section, const TWindowPlacement& p);

class TFormPlacement {
public:
    QString IniFileName;
    QString IniSection = QStringLiteral("Placement");

    // Applies the stored state; the position only when "NormPos" or "MinMaxPos" is there, the
    // stored dots per inch match the screen's (missing counts as matching) and left < right.
    // The rectangle is fitted into the available area of the screen it is mostly on (the
    // primary one when it is on none): a placement from a larger or unscaled screen would open
    // partly out of reach where no window manager moves it. Without a stored rectangle the
    // window's first size is kept within the primary screen.
    void RestoreFormPlacement(QWidget* form) const;
    // The window's record as it stands; false with the file's error when a write fails.
    bool SaveFormPlacement(QWidget* form, platform::ProfileFile& file) const;
    static TWindowPlacement PlacementOf(QWidget* form);
};

} // namespace widgets
