#include "imaging/CrPanel.h"

#include "imaging/BitmapGraphic.h"
#include "codec/Region.h"
#include "imaging/OffThread.h"
#include "platform/DirReader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

namespace imaging {

namespace {

// The busy cursor for the life of a long load, restored on every path out.
class BusyCursor {
public:
    explicit BusyCursor(bool on) : on_(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (on_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool on_;
};

// The codec turns a quarter clockwise, a half and top to bottom; the other two are made of
// two of those, on a copy so that a failure halfway leaves the bitmap as it was.
codec::Status TwoTurns(codec::Bitmap& bitmap, int depth, codec::Status (*first)(codec::Bitmap&, int),
                       codec::Status (*second)(codec::Bitmap&, int))
{
    codec::Bitmap work = bitmap;
    codec::Status status = first(work, depth);
    if (status == codec::kOk)
        status = second(work, depth);
    if (status == codec::kOk)
        bitmap = std::move(work);
    return status;
}

codec::Status Rotate270Bitmap(codec::Bitmap& bitmap, int depth)
{
    return TwoTurns(bitmap, depth, Rotate90Bitmap, Rotate180Bitmap);
}

codec::Status MirrorBitmap(codec::Bitmap& bitmap, int depth)
{
    return TwoTurns(bitmap, depth, Rotate180Bitmap, FlipBitmap);
}

} // namespace

TCrImagePanel::TCrImagePanel(QWidget* parent) : TgImagePanel(parent) {}

void TCrImagePanel::SetJPEGQuality(int value) { jpegQuality_ = std::clamp(value, 0, 100); }
void TCrImagePanel::SetJPEGSmooth(int value) { jpegSmooth_ = std::clamp(value, 0, 100); }

TLoadOptions TCrImagePanel::LoadOptions() const
{
    TLoadOptions options;
    options.Dither = dither_;
    options.Page = tiffPageNumber_;
    options.Background = Color();
    options.DisplayDepth = DisplayDepth();
    return options;
}

TWriteOptions TCrImagePanel::WriteOptions() const
{
    TWriteOptions options;
    options.JPEGQuality = jpegQuality_;
    options.JPEGSmoothing = jpegSmooth_;
    options.PNGInterlaced = pngInterlaced_;
    options.TIFFCompression = tiffCompression_;
    options.TIFFAppend = tiffAppend_;
    options.Dither = dither_;
    options.WebPQuality = webpQuality_;
    options.WebPLossless = webpLossless_;
    return options;
}

TResult TCrImagePanel::LoadImageFile(const QString& path, TImageFileInfo& info)
{
    TLoadedPicture loaded;
    const TResult result = LoadPicture(path, LoadOptions(), loaded);
    return ShowLoaded(std::move(loaded), result, info);
}

TResult TCrImagePanel::ShowLoaded(TLoadedPicture&& loaded, const TResult& result, TImageFileInfo& info)
{
    // A failed load leaves an empty picture, never the previous one under a cleared record.
    Picture().setGraphic(result.Ok() && loaded.Picture ? std::move(loaded.Picture) : std::make_unique<BitmapGraphic>());
    info = std::move(loaded.Info);
    return result;
}

// A bitmap the view decoded at a reduced size is read again at full size before it is saved or
// turned, so that neither loses pixels. False (and the reason) when the file cannot be read.
// A photo takes a moment: the read runs off the window's thread, which keeps painting, and the
// caller looks again at what the panel shows afterwards.
bool TCrImagePanel::FullPixels(const TImageFileInfo& info, codec::Bitmap& out, QString& error)
{
    codec::ReadContext context;
    context.background = Color().rgb() | 0xFF000000u;
    const QString path = info.FileName;
    const int page = info.PageNumber;
    const bool dither = dither_;
    bool ok = false;
    if (!ReadServingPaint([&] { ok = ReadImage(path, out, dither, page, error, &context); })) {
        error = QStringLiteral("Another picture is still being read");
        return false;
    }
    return ok;
}

TResult TCrImagePanel::SaveImageFile(const TImageFileInfo& info, const QString& path, ImageKind kind,
                                     ColorDepthOption depth, int width, int height)
{
    const Graphic* graphic = Picture().graphic();
    if (!graphic)
        return {TResult::rsNothing, {}};
    std::unique_ptr<BitmapGraphic> full;
    // Copied: the window's record may take the next picture's while a reduced one's file is read.
    const TImageFileInfo asked = info;
    if (const BitmapGraphic* bmp = Picture().bitmap(); bmp && bmp->reduced()) {
        codec::Bitmap pixels;
        QString error;
        if (!FullPixels(asked, pixels, error))
            return TResult::Failure(error);
        full = std::make_unique<BitmapGraphic>(std::move(pixels));
        graphic = full.get();
    }
    // Icons are saved on the panel's colour, metafiles at their display size.
    TSaveContext context;
    context.Background = Color();
    context.MetafileSize = ImageRect().size();
    return SaveGraphic(*graphic, asked, path, kind, depth, width, height, WriteOptions(), context);
}

bool TCrImagePanel::ReadServingPaint(const std::function<void()>& read)
{
    if (reading_)
        return false;
    reading_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reading_};
    RunServingPaint(read);
    return true;
}

bool TCrImagePanel::Turn(const TImageFileInfo& info, codec::Status (*turn)(codec::Bitmap&, int))
{
    BitmapGraphic* bmp = Picture().bitmap();
    if (info.IsEmpty() || !bmp || bmp->empty())
        return false;
    codec::Bitmap turned = bmp->bitmap();
    if (bmp->reduced()) {
        const std::uint64_t shown = Picture().generation();
        QString error;
        if (!FullPixels(info, turned, error))
            return false;
        // Another picture came while the file was read: the turn was meant for the one before.
        bmp = Picture().bitmap();
        if (Picture().generation() != shown || !bmp)
            return false;
    }
    const int depth = std::min(BitmapDepth(turned), DisplayDepth());
    if (turn(turned, depth) != codec::kOk)
        return false;
    bmp->setBitmap(std::move(turned)); // announced: the panel repaints from its top left corner
    return true;
}

bool TCrImagePanel::Rotate90(const TImageFileInfo& info) { return Turn(info, Rotate90Bitmap); }
bool TCrImagePanel::Rotate180(const TImageFileInfo& info) { return Turn(info, Rotate180Bitmap); }
bool TCrImagePanel::Flip(const TImageFileInfo& info) { return Turn(info, FlipBitmap); }
bool TCrImagePanel::Rotate270(const TImageFileInfo& info) { return Turn(info, Rotate270Bitmap); }
bool TCrImagePanel::Mirror(const TImageFileInfo& info) { return Turn(info, MirrorBitmap); }

bool TCrImagePanel::StepTIFFPage(const TImageFileInfo& info, int delta)
{
    if (GifPicture() || info.Kind != ikTif)
        return false;
    tiffPageNumber_ += delta;
    return true;
}

struct TFullPixelReads::Read {
    TImageFileInfo asked;
    qint64 bytes = 0;
    std::uint64_t generation = 0;
    std::vector<Act> acts;
};

struct TFullPixelReads::Pixels {
    codec::Bitmap bitmap;
    bool ok = false;
};

TFullPixelReads::TFullPixelReads(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

qint64 TFullPixelReads::ReadingBytes() const { return current_ ? current_->bytes : 0; }

void TFullPixelReads::setReading(bool on)
{
    if (on == reading_)
        return;
    reading_ = on;
    emit ReadingChanged(on);
}

void TFullPixelReads::WhenFull(Act act)
{
    TCrImagePanel& panel = *host_.panel;
    const std::uint64_t generation = panel.Picture().generation();
    if (current_ && current_->generation == generation) {
        current_->acts.push_back(std::move(act)); // after the ones already waiting, in order
        return;
    }
    const BitmapGraphic* shown = panel.Picture().bitmap();
    const TImageFileInfo info = host_.shown();
    if (!shown || !shown->reduced() || info.IsEmpty()) {
        if (act)
            act(Outcome::Full);
        return;
    }
    // Beyond what can be held whole (it is shown a part at a time), or read in vain already: a
    // read would fail again, after seconds of a huge file.
    if (codec::needsRegionReads(shown->width(), shown->height()) || generation == unreadGeneration_) {
        if (act)
            act(Outcome::Unread);
        return;
    }
    // The picture it was meant for is about to go: the read would only delay the newer one.
    if (host_.loadPending && host_.loadPending()) {
        if (act)
            act(Outcome::Dropped);
        return;
    }
    auto read = std::make_shared<Read>();
    read->asked = info;
    read->bytes = QFileInfo(info.FileName).size();
    read->generation = generation;
    read->acts.push_back(std::move(act));
    current_ = read; // a read still running for a picture gone meanwhile ends unheard
    setReading(true);
    // The panel's own terms, taken here on the window's thread.
    codec::ReadContext context;
    context.background = panel.Color().rgb() | 0xFF000000u;
    const bool dither = panel.Dither();
    auto pixels = std::make_shared<Pixels>();
    QPointer<TFullPixelReads> self(this);
    host_.reads->queue(
        [pixels, context, dither, path = info.FileName, page = info.PageNumber](codec::ReadProgress& progress) mutable {
            context.progress = &progress;
            QString error;
            try {
                pixels->ok = ReadImage(path, pixels->bitmap, dither, page, error, &context);
            } catch (const std::bad_alloc&) {
                pixels->ok = false;
            }
            if (!pixels->ok)
                pixels->bitmap.clear();
        },
        [self, read, pixels](bool cancelled) {
            if (self)
                self->finished(read, cancelled, *pixels);
        });
}

void TFullPixelReads::finished(const std::shared_ptr<Read>& read, bool cancelled, Pixels& pixels)
{
    // A read whose picture went before it ended has a newer read in its place, or none.
    const bool current = read == current_;
    if (current) {
        current_.reset();
        setReading(false);
    }
    const std::vector<Act> acts = std::move(read->acts);
    const auto tell = [&](Outcome outcome) {
        for (const Act& act : acts) {
            // What one before did may have brought another picture (full screen ends elsewhere).
            const bool gone = !SamePicture(read->asked, host_.shown()) || (host_.loadPending && host_.loadPending());
            if (act)
                act(gone ? Outcome::Dropped : outcome);
        }
    };
    // A newer load took the worker, or another picture came meanwhile: nothing is done for it.
    if (!current || cancelled || !SamePicture(read->asked, host_.shown())) {
        tell(Outcome::Dropped);
        return;
    }
    TCrImagePanel& panel = *host_.panel;
    if (panel.Picture().generation() != read->generation) {
        // Set again meanwhile, not by a load (that would have cancelled the read): whole now, or
        // not the bitmap these pixels were read for.
        const BitmapGraphic* shown = panel.Picture().bitmap();
        tell(shown && shown->reduced() ? Outcome::Dropped : Outcome::Full);
        return;
    }
    if (!pixels.ok) {
        unreadGeneration_ = read->generation; // a zoom that repaints asks again at every paint
        tell(Outcome::Unread);
        return;
    }
    // The same size as the reduced bitmap: the view keeps its place in the picture.
    const int x = panel.HorzScrollBar().Position();
    const int y = panel.VertScrollBar().Position();
    panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(pixels.bitmap)));
    panel.HorzScrollBar().SetPosition(x);
    panel.VertScrollBar().SetPosition(y);
    emit Loaded();
    tell(Outcome::Full);
}

bool OpenImageFile(TCrImagePanel& panel, const QString& path, TImageFileInfo& info)
{
    if (path.isEmpty())
        return false;
    // Asked with the name's own bytes: a name that is no UTF-8 still reaches the codec readers.
    if (!platform::PathAttributes(path))
        return false;
    const BusyCursor busy(QFileInfo(path).size() > kBusyCursorBytes);
    // The options are read here, on the window's thread; the read itself runs on a worker.
    const TLoadOptions options = panel.LoadOptions();
    TLoadedPicture loaded;
    TResult result;
    if (!panel.ReadServingPaint([&] { result = LoadPicture(path, options, loaded); }))
        return false;
    return panel.ShowLoaded(std::move(loaded), result, info).Ok();
}

} // namespace imaging
