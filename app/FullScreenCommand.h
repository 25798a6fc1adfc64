#pragma once
// The main window's full-screen command: stops its slide show, hands the file list's folder,
// names, mask, position and the full-screen settings to the full-screen window, and takes back
// the view modes, the folder and the file shown last.
#include "fullscreen/FullScreen.h"
#include "platform/Settings.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace app {

// The full-screen window keeps "FS_StretchImage", "FS_AutoSizeImage" and "FS_TileImage" between
// runs (written back) and reads "FsColor", "SlideShowInterval" and "RandomOrder".
using FullScreenSettings = platform::TSettingValues*;

class TFullScreenCommand : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> slideShowRunning;
        std::function<void()> stopSlideShow;
        std::function<QString()> directory;               // the file list's folder
        std::function<bool(const QString&)> setDirectory; // moves the folder tree
        std::function<QStringList()> rowNames;            // the file list's entries, in order
        std::function<int()> selectedRow;                 // -1 for none
        std::function<QString()> mask;
        std::function<int()> fileTypes;
        std::function<int(const QString&)> findItem; // row of a name, -1 when absent
        std::function<void(int)> selectRow;          // select, scroll into view; opens it
        std::function<const imaging::TCrImagePanel*()> panel;
        FullScreenSettings settings = nullptr;
        // Runs the window; RunFullScreen unless a test drives the window itself.
        std::function<fullscreen::FullScreenOut(const fullscreen::FullScreenIn&)> run;
    };

    explicit TFullScreenCommand(Host host, QObject* parent = nullptr);

    // What ShowFullScreen hands over, for the current state of the window.
    fullscreen::FullScreenIn Input(bool slideShow, bool standAlone) const;
    // True when stand-alone and ended with Exit: the caller ends the program.
    bool ShowFullScreen(bool slideShow, bool standAlone);

private:
    Host host_;
};

} // namespace app
