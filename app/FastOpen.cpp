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
    panel.Picture().setGraphic(std::make_unique<imaging::BitmapGraphic>(std::move(decoded.bitmap)));
    info.Kind = decoded.info.Kind;
    info.FormatName = decoded.info.FormatName;
    info.Bits = decoded.info.Bits;
    info.Description = decoded.info.Description;
    info.PageCount = decoded.info.PageCount;
    info.PageNumber = panel.TIFFPageNumber();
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
    const TDecodeRequest request = DecodeRequestFor(panel, file.absoluteFilePath());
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
    TDecodeRequest request = DecodeRequestFor(panel, info.FileName);
    request.page = info.PageNumber;
    request.fitWidth = request.fitHeight = 0;
    const TBusyCursor busy(true);
    TDecoded full = DecodeNow(request);
    if (!full.ok)
        return false;
    panel.Picture().setGraphic(std::make_unique<imaging::BitmapGraphic>(std::move(full.bitmap)));
    return true;
}

} // namespace app
