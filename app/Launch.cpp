#include "app/Launch.h"

#include "app/CommandLine.h"
#include "app/Common.h"
#include "app/LaunchTrace.h"
#include "imaging/Crde96.h"
#include "platform/FileNames.h"
#include "platform/ProfileFile.h"
#include "platform/ScreenProfile.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstring>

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

// Files smaller than this decode in a few milliseconds: started with the application, they
// would be done long before the window needs them.
constexpr qint64 kEarlyDecodeBytes = 512 * 1024;

// The settings the launch request depends on, as the window applies them.
struct TLaunchSettings {
    bool shrinks = false;
    bool colourManaged = true;
    int background = 0;
};

// The command line's file as the window's command-line handling resolves it; empty when it
// names none that the codec reader decodes.
QString launchPath(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return {};
    QString path = arguments.at(1);
    if (path.isEmpty() || IsSwitch(path))
        return {};
    if (!path.startsWith(QLatin1String("//")))
        path = ExpandToLongPath(path);
    if (!FileExists(path) || !TDecodeAhead::Decodable(path))
        return {};
    return QFileInfo(path).absoluteFilePath();
}

TLaunchSettings launchSettings(const platform::TSettingsLocation& location)
{
    const platform::ProfileFile file(location.SettingsFileName());
    platform::TSettingValues settings;
    using platform::Setting;
    for (Setting s : {Setting::StretchImage, Setting::AutoSizeImage, Setting::TileImage, Setting::BkColor,
                      Setting::ColorManagement})
        settings.read(file, s);
    TLaunchSettings out;
    out.shrinks = (settings.flag(Setting::StretchImage) || settings.flag(Setting::AutoSizeImage)) &&
                  !settings.flag(Setting::TileImage);
    out.colourManaged = settings.flag(Setting::ColorManagement);
    out.background = settings.value(Setting::BkColor);
    return out;
}

// The panel's box while it is not laid out yet is its screen, in device pixels (see
// DecodeFitBox); without a fit box, the screen is the stand-in for a picture too large to hold
// (see DecodeRequestFor). Qt gives the screen once the application runs, the X server before.
TDecodeRequest launchRequest(const QString& path, const TLaunchSettings& settings, QSize screen, QRgb background)
{
    TDecodeRequest r;
    r.path = path;
    QSize box; // empty (-1 x -1) as DecodeFitBox gives it for a picture at full size
    if (settings.shrinks && !screen.isEmpty())
        box = screen;
    r.fitWidth = box.width();
    r.fitHeight = box.height();
    if (!settings.shrinks && !screen.isEmpty()) {
        r.standInWidth = screen.width();
        r.standInHeight = screen.height();
    }
    r.background = background | 0xFF000000u;
    return r;
}

// True for a file whose pixels never show the background colour: a JPEG (it has no
// transparency), or a PNG without an alpha channel and without a transparent colour (a tRNS
// chunk, which stands before the image data).
bool backgroundUnseen(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    if (head.startsWith("\xFF\xD8\xFF"))
        return true;
    if (head != QByteArray("\x89PNG\r\n\x1A\n", 8))
        return false;
    auto be32 = [](const char* p) {
        return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 | quint8(p[3]);
    };
    bool opaqueHeader = false;
    for (int chunks = 0; chunks < 64; ++chunks) {
        char chunk[8];
        if (file.read(chunk, 8) != 8)
            return false;
        const quint32 length = be32(chunk);
        const QByteArray type(chunk + 4, 4);
        if (type == "IHDR") {
            char header[13];
            // Grey, RGB or palette: no alpha channel.
            if (chunks > 0 || length != 13 || file.read(header, 13) != 13 ||
                !(header[9] == 0 || header[9] == 2 || header[9] == 3))
                return false;
            opaqueHeader = true;
            if (!file.seek(file.pos() + 4)) // its CRC
                return false;
            continue;
        }
        if (type == "tRNS")
            return false;
        if (type == "IDAT")
            return opaqueHeader;
        if (!file.seek(file.pos() + qint64(length) + 4))
            return false;
    }
    return false;
}

} // namespace

std::optional<TDecodeRequest> LaunchDecodeRequest(const platform::TSettingsLocation& location,
                                                  const QStringList& arguments)
{
    const QString path = launchPath(arguments);
    if (path.isEmpty())
        return std::nullopt;
    const TLaunchSettings settings = launchSettings(location);
    // The picture is decoded in the colours the window will show pictures in.
    imaging::UseDisplayColours(settings.colourManaged);
    QSize screen;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = (QSizeF(s->size()) * s->devicePixelRatio()).toSize();
    return launchRequest(path, settings, screen,
                         platform::ColorFromValue(settings.background, QGuiApplication::palette()).rgb());
}

TEarlyDecode::TEarlyDecode(int argc, char** argv)
{
    // Copied: the application takes its own options out of argv meanwhile.
    QStringList arguments = platform::ProgramArguments(argc, argv);
    worker_ = std::thread([this, arguments = std::move(arguments)] {
        const platform::TSettingsLocation location = platform::TSettingsLocation::Resolve();
        const bool managed = launchSettings(location).colourManaged;
        // Not asked when there is no file to decode, nor for a small one, which decodes in
        // less time than the application takes to start: the connection and the decode would
        // only compete with the start.
        const QString path = launchPath(arguments);
        if (path.isEmpty() || QFileInfo(path).size() < kEarlyDecodeBytes)
            return;
        const std::optional<platform::TXScreen> screen = platform::QueryXScreen(managed);
        if (!screen)
            return;
        // The profile as UseDisplayColours will read it once the application runs.
        imaging::SetDisplayColours({managed, screen->iccProfile.isEmpty()
                                                 ? nullptr
                                                 : std::make_shared<const std::vector<std::uint8_t>>(
                                                       screen->iccProfile.begin(), screen->iccProfile.end())});
        start(location, arguments, screen->pixels);
    });
}

TEarlyDecode::TEarlyDecode(const platform::TSettingsLocation& location, const QStringList& arguments, QSize screen)
{
    start(location, arguments, screen);
}

TEarlyDecode::~TEarlyDecode() { join(); }

void TEarlyDecode::join()
{
    if (worker_.joinable())
        worker_.join();
}

void TEarlyDecode::start(const platform::TSettingsLocation& location, const QStringList& arguments, QSize screen)
{
    const QString path = launchPath(arguments);
    if (path.isEmpty())
        return;
    const TLaunchSettings settings = launchSettings(location);
    // A system colour comes from the palette, which needs the application: guessed as white,
    // which an opaque JPEG or PNG never shows (Finish).
    const QRgb background = platform::ColorFromValue(settings.background, QPalette(Qt::white)).rgb();
    guess_ = launchRequest(path, settings, screen, background);
    colours_ = imaging::DisplayColours(); // what the decode converts to
    decode_.request(*guess_);
    TraceLaunch("picture decode started");
}

const std::optional<TDecodeRequest>& TEarlyDecode::guess()
{
    join();
    return guess_;
}

TDecodeAhead TEarlyDecode::Finish(const std::optional<TDecodeRequest>& request)
{
    join();
    TDecodeAhead out;
    if (!request)
        return out;
    // The colours the window shows pictures in are set by now (LaunchDecodeRequest): an early
    // decode into others (another screen's profile) is no picture for it.
    const bool begun = guess_.has_value();
    const imaging::TDisplayColours colours = imaging::DisplayColours();
    const auto bytes = [](const codec::IccProfile& p) { return p ? *p : std::vector<std::uint8_t>(); };
    if (guess_ &&
        (colours.Managed != colours_.Managed || bytes(colours.ScreenProfile) != bytes(colours_.ScreenProfile)))
        guess_.reset();
    if (guess_) {
        TDecodeRequest same = *guess_;
        same.background = request->background;
        if (*guess_ == *request || (same == *request && backgroundUnseen(request->path)))
            decode_.relabel(*request);
    }
    kept_ = decode_.holds(*request);
    if (kept_) {
        out = std::move(decode_);
        TraceLaunch("early decode kept");
    } else {
        // None begun (a small file), or the guess missed: the one the window makes, as before.
        decode_.clear();
        out.request(*request);
        TraceLaunch(begun ? "early decode missed, picture decode started" : "picture decode started");
    }
    guess_.reset();
    return out;
}

void AfterFirstPaint(QWidget* widget, std::function<void()> then, int fallbackMs)
{
    new TFirstPaintHook(widget, std::move(then), fallbackMs);
}

} // namespace app
