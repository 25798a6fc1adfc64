#include "app/FullScreenCommand.h"

#include "app/Common.h"
#include "app/Navigation.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace app {

using platform::Setting;

namespace {

QString withSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

} // namespace

TFullScreenCommand::TFullScreenCommand(Host host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    if (!host_.run) // over the window that owns the command, so that it comes back active
        host_.run = [this](const fullscreen::FullScreenIn& in) {
            return fullscreen::RunFullScreen(in, qobject_cast<QWidget*>(this->parent()));
        };
}

fullscreen::FullScreenIn TFullScreenCommand::Input(bool slideShow, bool standAlone) const
{
    fullscreen::FullScreenIn in;
    const int selected = host_.selectedRow();
    const QStringList rows = host_.rowNames();
    // Icon libraries are left out; the position follows the selected row into the shorter
    // list, so that the full-screen window starts on the same file (-1 when the selected row
    // is itself left out).
    in.index = -1;
    for (int row = 0; row < rows.size(); ++row) {
        if (IsIconLibrary(rows.at(row)))
            continue;
        if (row == selected)
            in.index = int(in.files.size());
        in.files.append(rows.at(row));
    }
    in.folder = host_.directory();
    in.mask = host_.mask();
    in.fileTypes = host_.fileTypes();
    in.mainPanel = host_.panel ? host_.panel() : nullptr;
    const platform::TSettingValues defaults;
    const platform::TSettingValues& s = host_.settings ? *host_.settings : defaults;
    in.background = platform::ColorFromValue(s.value(Setting::FsColor), QApplication::palette());
    in.stretch = s.flag(Setting::FS_StretchImage);
    in.fit = s.flag(Setting::FS_AutoSizeImage);
    in.tile = s.flag(Setting::FS_TileImage);
    // QTimer counts in int; longer intervals (weeks) are as good as never.
    in.slideInterval = int(std::min<std::uint32_t>(std::uint32_t(s.value(Setting::SlideShowInterval)), INT_MAX));
    in.randomOrder = s.flag(Setting::RandomOrder);
    in.keepZoom = s.flag(Setting::KeepZoom);
    in.slideShow = slideShow;
    in.exitAllowed = standAlone;
    return in;
}

bool TFullScreenCommand::ShowFullScreen(bool slideShow, bool standAlone)
{
    if (host_.slideShowRunning && host_.slideShowRunning() && host_.stopSlideShow)
        host_.stopSlideShow();
    const fullscreen::FullScreenOut out = host_.run(Input(slideShow, standAlone));
    if (platform::TSettingValues* s = host_.settings) {
        s->set(Setting::FS_StretchImage, out.stretch);
        s->set(Setting::FS_AutoSizeImage, out.fit);
        s->set(Setting::FS_TileImage, out.tile);
    }
    if (standAlone && out.exitChosen)
        return true;
    // Exact: folders that differ only by case are different folders on Linux.
    if (!out.folder.isEmpty() && withSlash(out.folder) != withSlash(host_.directory()))
        host_.setDirectory(out.folder);
    if (!out.path.isEmpty()) {
        const int row = host_.findItem(FileNameOf(out.path));
        if (row >= 0)
            host_.selectRow(row);
    }
    return false;
}

} // namespace app
