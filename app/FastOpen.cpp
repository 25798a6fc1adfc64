#include "app/FastOpen.h"

#include "app/Common.h"

#include <QScreen>

#include "imaging/BitmapGraphic.h"

#include <QApplication>
#include <QFileInfo>

namespace app {

using imaging::TCrImagePanel;
using imaging::TImageFileInfo;

namespace {

// What LoadImageFile stores for a codec-read file.
void showDecoded(TCrImagePanel& panel, TDecoded&& decoded, const QString& path, TImageFileInfo& info)
{
    info.Clear();
    info.FileName = path;
    info.Truncated = decoded.bitmap.truncated;
    info.ProfileBroken = decoded.bitmap.colours.profileBroken;
    panel.Picture().setGraphic(std::make_unique<imaging::BitmapGraphic>(std::move(decoded.bitmap)));
    info.Kind = decoded.info.Kind;
    info.FormatName = decoded.info.FormatName;
    info.Bits = decoded.info.Bits;
    info.Description = decoded.info.Description;
    info.PageCount = decoded.info.PageCount;
    info.PageNumber = panel.TIFFPageNumber();
}

// Replaces the shown bitmap by its full pixels; the picture's size is the same, so the view
// keeps its place instead of going back to the top left corner.
void showFullPixels(TCrImagePanel& panel, codec::Bitmap&& bitmap)
{
    const int x = panel.HorzScrollBar().Position();
    const int y = panel.VertScrollBar().Position();
    panel.Picture().setGraphic(std::make_unique<imaging::BitmapGraphic>(std::move(bitmap)));
    panel.HorzScrollBar().SetPosition(x);
    panel.VertScrollBar().SetPosition(y);
}

TDecodeRequest fullRequest(const TCrImagePanel& panel, const TImageFileInfo& info)
{
    TDecodeRequest request = DecodeRequestFor(panel, info.FileName);
    request.page = info.PageNumber;
    request.fitWidth = request.fitHeight = 0;
    request.standInWidth = request.standInHeight = 0; // every pixel, or a failure
    return request;
}

} // namespace

TBusyCursor::TBusyCursor(bool on) : on_(on && qApp)
{
    if (on_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    if (on_)
        QApplication::restoreOverrideCursor();
}

QSize DecodeFitBox(const TCrImagePanel& panel)
{
    if (!(panel.Stretch() || panel.Fit()) || panel.Tile())
        return {};
    const QRect client = panel.ClientRect();
    if (!client.isEmpty() && panel.isVisible())
        return (QSizeF(client.size()) * panel.devicePixelRatioF()).toSize();
    // Not laid out yet (a file given on the command line opens while the window is being
    // created): the panel can never outgrow its screen, so a decode that covers the screen
    // still shrinks when shown, and a huge photo is not decoded at full size at every start.
    if (const QScreen* screen = panel.screen())
        return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    return {};
}

TDecodeRequest DecodeRequestFor(const TCrImagePanel& panel, const QString& path)
{
    const QSize box = DecodeFitBox(panel);
    TDecodeRequest r;
    r.path = path;
    r.page = panel.TIFFPageNumber();
    r.dither = panel.Dither();
    r.fitWidth = box.width();
    r.fitHeight = box.height();
    r.background = panel.Color().rgb() | 0xFF000000u;
    if (box.isEmpty()) {
        if (const QScreen* screen = panel.screen()) {
            const QSize standIn = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
            r.standInWidth = standIn.width();
            r.standInHeight = standIn.height();
        }
    }
    return r;
}

bool OpenImageFast(TCrImagePanel& panel, TDecodeAhead& ahead, const QString& path, TImageFileInfo& info)
{
    // A timer that fires while a long read waits does not start another load inside it.
    if (panel.Reading())
        return false;
    if (path.isEmpty() || !TDecodeAhead::Decodable(path))
        return imaging::OpenImageFile(panel, path, info);
    const QFileInfo file(path);
    if (!FileExists(path))
        return false;
    // Keyed by the absolute path: the slide show opens bare names relative to the folder.
    const TDecodeRequest request = DecodeRequestFor(panel, AbsolutePath(path));
    std::optional<TDecoded> decoded;
    {
        // Waiting for a decode ahead that is still running is a long read like any other.
        const TBusyCursor busy(ahead.holds(request) && !ahead.ready() && file.size() > imaging::kBusyCursorBytes);
        decoded = ahead.take(request);
    }
    if (!decoded) {
        const TBusyCursor busy(file.size() > imaging::kBusyCursorBytes);
        // Off the window's thread, which keeps painting (Ghostscript may take long over an EPS).
        TDecoded now;
        panel.ReadServingPaint([&] { now = DecodeNow(request); });
        if (now.ok) {
            decoded = std::move(now);
        } else if (!now.readError.isEmpty()) {
            // The reader refused the file as the panel's own load would: the same failed record
            // and empty picture, without reading a slow file once more to say so.
            imaging::TLoadedPicture failed;
            failed.Info.FileName = path;
            failed.Info.LoadError = now.readError;
            return panel.ShowLoaded(std::move(failed), imaging::TResult::Failure(now.readError), info).Ok();
        }
    }
    if (!decoded) // the panel's own load gives the failure its exact record and picture
        return imaging::OpenImageFile(panel, path, info);
    showDecoded(panel, std::move(*decoded), path, info);
    return true;
}

bool EnsureFullResolution(TCrImagePanel& panel, const TImageFileInfo& info)
{
    const imaging::BitmapGraphic* shown = panel.Picture().bitmap();
    if (!shown || !shown->reduced() || info.IsEmpty())
        return false;
    const TBusyCursor busy(true);
    TDecoded full = DecodeNow(fullRequest(panel, info));
    if (!full.ok)
        return false;
    showFullPixels(panel, std::move(full.bitmap));
    return true;
}

TFullResolutionLoader::TFullResolutionLoader(TCrImagePanel* panel, QObject* parent) : QObject(parent), panel_(panel) {}

TFullResolutionLoader::~TFullResolutionLoader()
{
    if (future_.valid())
        future_.wait();
}

void TFullResolutionLoader::Start(const TImageFileInfo& info)
{
    const imaging::BitmapGraphic* shown = panel_->Picture().bitmap();
    if (!shown || !shown->reduced() || info.IsEmpty())
        return;
    if (future_.valid() && generation_ == panel_->Picture().generation())
        return;
    if (future_.valid())
        future_.wait(); // a read for a picture no longer shown: its result is dropped below
    generation_ = panel_->Picture().generation();
    const TDecodeRequest request = fullRequest(*panel_, info);
    future_ = std::async(std::launch::async, [this, request] {
        TDecoded decoded = DecodeNow(request);
        // Queued: the destructor's wait comes first, so the call never reaches a dead object.
        QMetaObject::invokeMethod(this, &TFullResolutionLoader::Finished, Qt::QueuedConnection);
        return decoded;
    });
}

void TFullResolutionLoader::Finished()
{
    // A call left from a read that Start waited for finds the next one still running.
    if (!future_.valid() || future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    TDecoded full = future_.get();
    const imaging::BitmapGraphic* shown = panel_->Picture().bitmap();
    if (!full.ok || !shown || !shown->reduced() || panel_->Picture().generation() != generation_)
        return;
    showFullPixels(*panel_, std::move(full.bitmap));
    emit Loaded();
}

} // namespace app
