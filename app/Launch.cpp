#include "app/Launch.h"

#include "app/CommandLine.h"
#include "app/Common.h"
#include "imaging/Crde96.h"
#include "platform/ProfileFile.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace app {

namespace {

class TFirstPaintHook : public QObject {
public:
    TFirstPaintHook(QWidget* widget, std::function<void()> then, int fallbackMs)
        : QObject(widget), then_(std::move(then))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { run(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint has been handled and the frame handed to the display.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    void run()
    {
        if (!then_)
            return;
        const std::function<void()> then = std::move(then_);
        then_ = nullptr;
        parent()->removeEventFilter(this);
        deleteLater();
        then();
    }

    std::function<void()> then_;
};

} // namespace

std::optional<TDecodeRequest> LaunchDecodeRequest(const platform::TSettingsLocation& location,
                                                  const QStringList& arguments)
{
    // The path as the window's command-line handling resolves it.
    if (arguments.size() < 2)
        return std::nullopt;
    QString path = arguments.at(1);
    if (path.isEmpty() || IsSwitch(path))
        return std::nullopt;
    if (!path.startsWith(QLatin1String("//")))
        path = ExpandToLongPath(path);
    if (!FileExists(path) || !TDecodeAhead::Decodable(path))
        return std::nullopt;

    // The view's settings as the window applies them, and the panel's box while it is not
    // laid out yet: its screen (see DecodeFitBox).
    const platform::ProfileFile file(location.SettingsFileName());
    platform::TSettingValues settings;
    using platform::Setting;
    for (Setting s : {Setting::StretchImage, Setting::AutoSizeImage, Setting::TileImage, Setting::BkColor,
                      Setting::ColorManagement})
        settings.read(file, s);
    // The picture is decoded in the colours the window will show pictures in.
    imaging::UseDisplayColours(settings.flag(Setting::ColorManagement));
    TDecodeRequest r;
    r.path = QFileInfo(path).absoluteFilePath();
    const bool shrinks = (settings.flag(Setting::StretchImage) || settings.flag(Setting::AutoSizeImage)) &&
                         !settings.flag(Setting::TileImage);
    QSize box; // empty (-1 x -1) as DecodeFitBox gives it for a picture at full size
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (shrinks && screen)
        box = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    r.fitWidth = box.width();
    r.fitHeight = box.height();
    if (!shrinks && screen) { // the stand-in for a picture too large to hold, as DecodeRequestFor gives it
        const QSize standIn = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
        r.standInWidth = standIn.width();
        r.standInHeight = standIn.height();
    }
    r.background =
        platform::ColorFromValue(settings.value(Setting::BkColor), QGuiApplication::palette()).rgb() | 0xFF000000u;
    return r;
}

void AfterFirstPaint(QWidget* widget, std::function<void()> then, int fallbackMs)
{
    new TFirstPaintHook(widget, std::move(then), fallbackMs);
}

} // namespace app
