#pragma once
// The shown picture as desktop wallpaper: "Zorvex wallpaper.bmp" in the configuration folder,
// the desktop values in the registry store, and the running desktop told through its own
// settings tool. TWpForm places the picture at a chosen origin.
#include "imaging/Pipeline.h"
#include "platform/Registry.h"

#include <QDialog>
#include <QSize>

#include <functional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace imaging {
class TCrImagePanel;
}

namespace desktop {

enum TWallpaperMode : int { wmTile = 0, wmCenter = 1, wmStretchFit = 2, wmPositioned = 3, wmPositionedTiled = 4 };

inline constexpr const char* kDesktopKey = "HKEY_CURRENT_USER\\Control Panel\\Desktop";

// The configuration folder followed by "Zorvex wallpaper.bmp"; empty without a home.
QString WallpaperFileName();

// Tells the running desktop; returns empty or a message for the user. Replaceable by tests.
using TDesktopNotify = std::function<QString(const QString& path, int mode)>;
QString NotifyRunningDesktop(const QString& path, int mode);

// Writes the five desktop values of the mode (in their order) and tells the desktop; an empty
// path removes the wallpaper. Returns the desktop's message, empty when all went well.
QString ApplyWallpaperSettings(platform::Registry& reg, const QString& path, int mode, int x, int y,
                               const TDesktopNotify& notify = NotifyRunningDesktop);
// Saves the shown picture as the wallpaper file (BMP, automatic depth, no resizing) and applies
// it; nothing happens without a picture (rsNothing). A failed save gives rsFailed with its error
// and changes nothing else; otherwise the text is the desktop's message, empty when all went well.
imaging::TResult SetWallpaper(imaging::TCrImagePanel& panel, const imaging::TImageFileInfo& info,
                              platform::Registry& reg, int mode, int x, int y,
                              const TDesktopNotify& notify = NotifyRunningDesktop);
// Clears the wallpaper; the file stays.
QString RemoveWallpaper(platform::Registry& reg, const TDesktopNotify& notify = NotifyRunningDesktop);

// "Position Wallpaper": origin spin boxes within the screen, "&Center", tiling around the
// picture. Apply and OK call apply (mode 3, or 4 with tiling; X = Left, Y = Top).
class TWpForm : public QDialog {
    Q_OBJECT
public:
    using Apply = std::function<void(int mode, int x, int y)>;
    TWpForm(QSize picture, QSize screen, Apply apply, QWidget* parent = nullptr);

    QSpinBox* LeftEdit() const { return left_; }
    QSpinBox* TopEdit() const { return top_; }
    QCheckBox* TileCheck() const { return tile_; }
    QPushButton* ApplyBtn() const { return applyBtn_; }
    QPushButton* CenterBtn() const { return centerBtn_; }

    void CenterBtnClick();
    void ApplyBtnClick();
    void OKBtnClick();

private:
    QSize picture_, screen_;
    Apply apply_;
    QSpinBox* left_;
    QSpinBox* top_;
    QCheckBox* tile_;
    QPushButton* applyBtn_;
    QPushButton* centerBtn_;
};

} // namespace desktop
