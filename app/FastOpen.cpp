#include "app/FastOpen.h"

#include "app/Common.h"
#include "platform/DirReader.h"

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

bool NamesAFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Asked with the name's own bytes: a name that is no UTF-8 still reaches the codec readers.
    return TDecodeAhead::Decodable(path) ? FileExists(path) : platform::PathAttributes(path) != 0;
}

TLoadJob MakeLoadJob(const TCrImagePanel& panel, TDecodeAhead& ahead, const QString& path)
{
    TLoadJob job;
    job.path = path;
    job.options = panel.LoadOptions(); // read here: the panel and the screen are this thread's
    job.decodable = TDecodeAhead::Decodable(path);
    if (job.decodable) {
        // Keyed by the absolute path: the slide show opens bare names relative to the folder.
        job.request = DecodeRequestFor(panel, AbsolutePath(path));
        job.ahead = ahead.detach(job.request);
        if (!job.ahead.valid())
            ahead.clear(); // a guess that missed would only slow this load down
    }
    return job;
}

bool OpenImageFast(TCrImagePanel& panel, TDecodeAhead& ahead, const QString& path, TImageFileInfo& info)
{
    // A timer that fires while a long read waits does not start another load inside it.
    if (panel.Reading() || !NamesAFile(path))
        return false;
    TLoadJob job = MakeLoadJob(panel, ahead, path);
    const bool ready = job.ahead.ready();
    // The decode ahead keeps its own counter; it must outlive the job that is moved away.
    const std::shared_ptr<codec::ReadProgress> progress =
        job.ahead.progress ? job.ahead.progress : std::make_shared<codec::ReadProgress>();
    TLoadOutcome outcome;
    if (ready) {
        outcome = RunLoadJob(std::move(job), *progress);
    } else {
        const TBusyCursor busy(QFileInfo(path).size() > imaging::kBusyCursorBytes);
        // Off the window's thread, which keeps painting (Ghostscript may take long over an EPS).
        panel.ReadServingPaint([&] { outcome = RunLoadJob(std::move(job), *progress); });
    }
    return ShowLoadOutcome(panel, std::move(outcome), info);
}

TLoadOutcome RunLoadJob(TLoadJob job, codec::ReadProgress& progress)
{
    TLoadOutcome out;
    const auto finish = [&]() -> TLoadOutcome {
        out.cancelled = progress.cancel.load();
        out.rowsDone = progress.done.load();
        out.rowsTotal = progress.total.load();
        out.job = std::move(job);
        return std::move(out);
    };
    if (job.decodable) {
        std::optional<TDecoded> decoded;
        if (job.ahead.valid())
            decoded = job.ahead.get(); // the decode ahead shares progress, so a cancel stops it too
        if (!decoded && !progress.cancel.load()) {
            progress.done = 0;
            progress.total = 0;
            TDecoded now = DecodeNow(job.request, &progress);
            if (now.ok) {
                decoded = std::move(now);
            } else if (!now.readError.isEmpty()) {
                // The reader refused the file as the panel's own load would: the same failed
                // record, without reading a slow file once more to say so.
                out.loaded.Info.FileName = job.path;
                out.loaded.Info.LoadError = now.readError;
                out.result = imaging::TResult::Failure(now.readError);
                return finish();
            }
        }
        if (decoded) {
            out.decoded = true;
            out.bitmap = std::move(*decoded);
            return finish();
        }
        if (progress.cancel.load())
            return finish();
    }
    // Everything else, and a failure that the panel's own load gives its exact record.
    imaging::TLoadOptions options = job.options;
    options.Progress = &progress;
    out.result = imaging::LoadPicture(job.path, options, out.loaded);
    return finish();
}

bool ShowLoadOutcome(TCrImagePanel& panel, TLoadOutcome&& outcome, TImageFileInfo& info)
{
    if (outcome.decoded) {
        showDecoded(panel, std::move(outcome.bitmap), outcome.job.path, info);
        info.PageNumber = outcome.job.request.page; // the page asked for, whatever the panel holds now
        return true;
    }
    return panel.ShowLoaded(std::move(outcome.loaded), outcome.result, info).Ok();
}

} // namespace app
