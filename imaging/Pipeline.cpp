#include "imaging/Pipeline.h"

#include "imaging/BitmapGraphic.h"
#include "imaging/Cursor.h"
#include "imaging/GifComposer.h"
#include "imaging/AnimatedImage.h"
#include "imaging/GifImage.h"
#include "imaging/Icon.h"
#include "imaging/MetafileGraphic.h"
#include "imaging/ScaleCache.h"
#include "imaging/SvgGraphic.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QThread>

#include <cmath>

namespace imaging {

namespace {

const QString kNoMemory = QStringLiteral("Not enough memory for the picture");

// -- the steps of a load --

// Kind, format name, bits, description and page count from the codec's probe.
bool TakeProbe(const QString& path, TImageFileInfo& info, ImageKind& kind, QString* reason = nullptr)
{
    TImageInfo probe;
    if (!QueryImageInfo(path, probe, reason))
        return false;
    kind = probe.Kind;
    info.FormatName = probe.FormatName;
    info.Bits = probe.Bits;
    info.Description = probe.Description;
    info.PageCount = probe.PageCount;
    return true;
}

// The GIF decoder shows the file, but the codec's probe decides whether it is one: a damaged
// signature that giflib would take is refused here as the probe refuses it everywhere else.
// A load for a window shows a long file's first frame before its later frames are scanned.
std::unique_ptr<Graphic> LoadGif(const QString& path, bool forWindow, TImageFileInfo& info, ImageKind& kind,
                                 QString& error)
{
    if (!TakeProbe(path, info, kind, &error))
        return nullptr;
    auto gif = GifImage::load(path, &error, forWindow);
    if (gif)
        info.Truncated = gif->truncated();
    return gif;
}

std::unique_ptr<Graphic> LoadIcon(const QString& path, const TLoadOptions& options, QString& error)
{
    auto icon = std::make_unique<IconGraphic>();
    const int depth = options.DisplayDepth > 0 ? options.DisplayDepth : DisplayDepth();
    if (!icon->loadFromFile(path, error, depth))
        return nullptr;
    return icon;
}

// Metafiles and SVG drawings: vector pictures that draw themselves at the view's size.
template <class Drawing> std::unique_ptr<Graphic> LoadDrawing(const QString& path, QString& error)
{
    auto drawing = std::make_unique<Drawing>();
    if (!drawing->loadFromFile(path, error))
        return nullptr;
    return drawing;
}

std::unique_ptr<Graphic> LoadWithCodec(const QString& path, const TLoadOptions& options, TImageFileInfo& info,
                                       ImageKind& kind, QString& error)
{
    codec::Bitmap bitmap;
    codec::ReadContext context;
    context.background = options.Background.rgb() | 0xFF000000u;
    context.fitWidth = options.FitWidth;
    context.fitHeight = options.FitHeight;
    context.progress = options.Progress;
    if (!ReadImage(path, bitmap, options.Dither, options.Page, error, &context, options.DisplayDepth))
        return nullptr;
    info.Truncated = bitmap.truncated;
    info.ProfileBroken = bitmap.colours.profileBroken;
    TakeProbe(path, info, kind);
    return std::make_unique<BitmapGraphic>(std::move(bitmap));
}

// An animated WebP or JPEG XL plays in the panel; a still one, or a file that is not what its
// name says, goes to the codec reader.
std::unique_ptr<Graphic> LoadAnimated(const QString& path, const TLoadOptions& options, TImageFileInfo& info,
                                      ImageKind& kind, QString& error)
{
    if (auto animation = AnimatedImage::load(path, &error)) {
        TakeProbe(path, info, kind);
        info.Truncated = animation->truncated();
        return animation;
    }
    if (!error.isEmpty())
        return nullptr;
    return LoadWithCodec(path, options, info, kind, error);
}

// -- the steps of a save --

// The bitmap a graphic is written from: its own, or one drawn here (kept in made or rendered).
TResult Flatten(const Graphic& graphic, const TSaveContext& context, codec::Bitmap& made,
                std::unique_ptr<BitmapGraphic>& rendered, const codec::Bitmap*& source)
{
    if (graphic.kind() == GraphicKind::Gif) {
        made = static_cast<const GifImage&>(graphic).currentFrameBitmap();
        source = &made;
    } else if (graphic.kind() == GraphicKind::Animation) {
        made = static_cast<const AnimatedImage&>(graphic).currentFrameBitmap(context.Background.rgb());
        source = &made;
    } else if (auto* bmp = dynamic_cast<const BitmapGraphic*>(&graphic)) {
        source = &bmp->bitmap();
    } else {
        const QSize size = graphic.kind() == GraphicKind::Metafile && !context.MetafileSize.isEmpty()
                               ? context.MetafileSize
                               : QSize(graphic.width(), graphic.height());
        rendered = RenderOnColor(graphic, size, 1.0, context.Background);
        if (!rendered)
            return TResult::Failure(
                QStringLiteral("The picture is too large to draw at %1 x %2").arg(size.width()).arg(size.height()));
        source = &rendered->bitmap();
    }
    if (source->empty())
        return TResult::Failure(kNoMemory);
    return {};
}

// The smooth resize the panel shows pictures with; out holds the result.
TResult Resize(const codec::Bitmap& source, int width, int height, bool onThreads, std::unique_ptr<BitmapGraphic>& out)
{
    if (width < 0 || height < 0 || !codec::Bitmap::sizeAllowed(width, height, 24))
        return TResult::Failure(QStringLiteral("The new size is out of range"));
    const QImage image = ImageOfBitmap(source);
    if (image.isNull())
        return TResult::Failure(kNoMemory);
    out = BitmapGraphic::fromImage(SmoothScaled(image, QSize(width, height), onThreads));
    if (!out || out->empty())
        return TResult::Failure(kNoMemory);
    return {};
}

// The window colour that GIF composition falls back to; the palette is the GUI thread's.
QRgb WindowColor()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return 0xFFFFFFFFu;
    return QGuiApplication::palette().color(QPalette::Base).rgb();
}

} // namespace

TResult LoadPicture(const QString& path, const TLoadOptions& options, TLoadedPicture& out)
{
    out.Picture.reset();
    out.Info.Clear();
    out.Info.FileName = path;
    TImageFileInfo found = out.Info;
    found.Bits = 24;
    const QString ext = QFileInfo(path).suffix().toLower();
    ImageKind kind = KindFromExtension(ext);
    found.FormatName = ext.toUpper();
    found.PageCount = 0;

    QString error;
    std::unique_ptr<Graphic> picture;
    switch (kind) {
    case ikGif: picture = LoadGif(path, options.Progress != nullptr, found, kind, error); break;
    case ikIco: picture = LoadIcon(path, options, error); break;
    case ikWebp:
    case ikJxl: picture = LoadAnimated(path, options, found, kind, error); break;
    case ikWmf:
    case ikEmf: picture = LoadDrawing<MetafileGraphic>(path, error); break;
    case ikSvg: picture = LoadDrawing<SvgGraphic>(path, error); break;
    case ikCur:
    case ikAni: picture = CursorOnColor(path, options.Background, error); break;
    default: picture = LoadWithCodec(path, options, found, kind, error); break;
    }
    if (!picture) {
        out.Info.LoadError = error.isEmpty() ? CodecErrorText(codec::kUnknownError) : error;
        return TResult::Failure(out.Info.LoadError);
    }
    found.Kind = kind;
    found.PageNumber = options.Page;
    out.Info = found;
    out.Picture = std::move(picture);
    return {};
}

std::unique_ptr<BitmapGraphic> RenderOnColor(const Graphic& graphic, QSize size, qreal pixelRatio, const QColor& color)
{
    const QSize device(int(std::lround(size.width() * pixelRatio)), int(std::lround(size.height() * pixelRatio)));
    if (size.isEmpty() || device.isEmpty() || std::int64_t(device.width()) * device.height() > codec::kMaxPixels)
        return nullptr;
    QImage canvas(device, QImage::Format_RGB32);
    if (canvas.isNull())
        return nullptr;
    canvas.fill(color);
    canvas.setDevicePixelRatio(pixelRatio);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        graphic.draw(p, QRectF(0, 0, size.width(), size.height()));
    }
    auto out = BitmapGraphic::fromImage(canvas);
    return out && !out->empty() ? std::move(out) : nullptr;
}

std::unique_ptr<BitmapGraphic> CursorOnColor(const QString& path, const QColor& color, QString& error)
{
    error = QStringLiteral("Error loading cursor!");
    QImage image;
    QPoint hotspot;
    QString why;
    if (!ReadCursorFile(path, image, hotspot, why) || image.isNull())
        return nullptr;
    QSize size = image.size();
    if (size.isEmpty())
        size = QSize(kSystemCursorSize, kSystemCursorSize);
    QImage canvas(size, QImage::Format_RGB32);
    if (canvas.isNull())
        return nullptr;
    canvas.fill(color);
    {
        QPainter p(&canvas);
        p.drawImage(QPoint(0, 0), image);
    }
    auto out = BitmapGraphic::fromImage(canvas);
    if (out)
        error.clear();
    return out;
}

QImage ComposeGifFrame(GifComposer& composer, const GifImage& gif, int n, const QColor& color, bool gifTransparent)
{
    if (gif.empty() || gif.width() <= 0 || gif.height() <= 0) {
        QImage canvas(QSize(gif.screenWidth(), gif.screenHeight()), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(color);
        return canvas;
    }
    return ComposeAnimationFrame(composer, gif, n, color, gifTransparent);
}

QImage ComposeAnimationFrame(GifComposer& composer, const AnimationSource& source, int n, const QColor& color,
                             bool gifTransparent)
{
    const QSize screen = source.screenSize();
    GifComposer::Options options;
    options.gifTransparent = gifTransparent;
    options.windowColor = WindowColor();
    // Frames without alpha of their own are composed on the colour itself, as the panel's
    // player composes them, so that one composer serves both.
    if (color.alpha() == 255 && !source.blendsAlpha())
        options.under = color.rgb() | 0xFF000000u;
    const QImage& composed = composer.compose(source, n, options);
    if (!composer.backgroundLeftOut() || options.under != 0)
        return composed; // opaque already: the colour would not show through anywhere
    QImage canvas(screen, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(color);
    QPainter p(&canvas);
    p.drawImage(0, 0, composed);
    return canvas;
}

TResult SaveGraphic(const Graphic& graphic, const TImageFileInfo& info, const QString& path, ImageKind kind,
                    ColorDepthOption depth, int width, int height, const TWriteOptions& options,
                    const TSaveContext& context)
{
    if (graphic.width() <= 0 || graphic.height() <= 0 || graphic.empty())
        return {TResult::rsNothing, {}};
    codec::Bitmap made;
    std::unique_ptr<BitmapGraphic> rendered;
    const codec::Bitmap* source = nullptr;
    if (TResult r = Flatten(graphic, context, made, rendered, source); !r.Ok())
        return r;
    // Pixels the reader turned into the screen's colours are read again as the file holds them,
    // so the file's profile and colours are saved unchanged; should that fail, the shown pixels
    // go with the profile they are in.
    codec::Bitmap stored;
    if (source->colours.corrected && !info.FileName.isEmpty()) {
        codec::ReadContext asStored;
        asStored.background = context.Background.rgb() | 0xFF000000u;
        asStored.colourManaged = false;
        QString ignored;
        // Inks have no stored colours to keep: their profile's sRGB is the best there is.
        if (ReadImage(info.FileName, stored, options.Dither, info.PageNumber, ignored, &asStored) &&
            stored.colours.icc && stored.width == source->width && stored.height == source->height)
            source = &stored;
    }
    std::unique_ptr<BitmapGraphic> resized;
    if (width != 0 && height != 0) {
        if (TResult r = Resize(*source, width, height, context.ResizeOnThreads, resized); !r.Ok())
            return r;
        // Resampled in the same colours: the profile still describes them.
        if (source->colours.icc) {
            codec::Bitmap withProfile = resized->bitmap();
            withProfile.colours.icc = source->colours.icc;
            resized->setBitmap(std::move(withProfile));
        }
        source = &resized->bitmap();
    }
    // The depth step: WriteImage turns the option (Automatic from the source's bits) into the
    // writer's depth, and the writer converts.
    QString error;
    if (!WriteImage(*source, path, kind, depth, info.Bits, options, error))
        return TResult::Failure(error.isEmpty() ? CodecErrorText(codec::kUnknownError) : error);
    return {};
}

} // namespace imaging
