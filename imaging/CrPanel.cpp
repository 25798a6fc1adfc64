#include "imaging/CrPanel.h"

#include "imaging/BitmapGraphic.h"
#include "imaging/GifImage.h"
#include "imaging/Icon.h"
#include "imaging/MetafileGraphic.h"
#include "imaging/SvgGraphic.h"
#include "platform/DirReader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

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

codec::Bitmap BitmapOfImage(const QImage& image)
{
    auto graphic = BitmapGraphic::fromImage(image);
    return graphic ? graphic->bitmap() : codec::Bitmap();
}

} // namespace

TCrImagePanel::TCrImagePanel(QWidget* parent) : TgImagePanel(parent) {}

void TCrImagePanel::SetJPEGQuality(int value) { jpegQuality_ = std::clamp(value, 0, 100); }
void TCrImagePanel::SetJPEGSmooth(int value) { jpegSmooth_ = std::clamp(value, 0, 100); }

void TCrImagePanel::LoadImageFile(const QString& path, TImageFileInfo& info)
{
    info.Clear();
    info.FileName = path;
    TImageFileInfo found = info;
    found.Bits = 24;
    const QString ext = QFileInfo(path).suffix().toLower();
    ImageKind kind = KindFromExtension(ext);
    found.FormatName = ext.toUpper();
    found.PageCount = 0;

    // Takes kind, format name, bits, description and page count from the codec's probe.
    auto takeProbe = [&found, &path, &kind]() -> bool {
        TImageInfo probe;
        if (!QueryImageInfo(path, probe))
            return false;
        kind = probe.Kind;
        found.FormatName = probe.FormatName;
        found.Bits = probe.Bits;
        found.Description = probe.Description;
        found.PageCount = probe.PageCount;
        return true;
    };

    QString error;
    switch (kind) {
    case ikGif: {
        auto gif = GifImage::load(path, &error);
        if (!gif)
            throw ECrException(error);
        Picture().setGraphic(std::move(gif));
        if (!takeProbe())
            kind = ikNone;
        break;
    }
    case ikIco: {
        auto icon = std::make_unique<IconGraphic>();
        if (!icon->loadFromFile(path, error))
            throw ECrException(error);
        Picture().setGraphic(std::move(icon));
        break;
    }
    case ikWmf:
    case ikEmf: {
        auto metafile = std::make_unique<MetafileGraphic>();
        if (!metafile->loadFromFile(path, error))
            throw ECrException(error);
        Picture().setGraphic(std::move(metafile));
        break;
    }
    case ikSvg: {
        auto drawing = std::make_unique<SvgGraphic>();
        if (!drawing->loadFromFile(path, error))
            throw ECrException(error);
        Picture().setGraphic(std::move(drawing));
        break;
    }
    case ikCur:
    case ikAni:
        LoadCursorFile(path);
        break;
    default: {
        // The picture becomes a bitmap first: a failed read leaves it empty, not the old one.
        Picture().setGraphic(std::make_unique<BitmapGraphic>());
        codec::Bitmap bitmap;
        codec::ReadContext context;
        context.background = Color().rgb() | 0xFF000000u;
        if (!ReadImage(path, bitmap, dither_, tiffPageNumber_, error, &context))
            throw ECrException(error);
        Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(bitmap)));
        takeProbe();
        break;
    }
    }
    found.Kind = kind;
    found.PageNumber = tiffPageNumber_;
    info = found;
}

// A bitmap the view decoded at a reduced size is read again at full size before it is saved or
// turned, so that neither loses pixels. False (and the reason) when the file cannot be read.
bool TCrImagePanel::FullPixels(const TImageFileInfo& info, codec::Bitmap& out, QString& error) const
{
    codec::ReadContext context;
    context.background = Color().rgb() | 0xFF000000u;
    return ReadImage(info.FileName, out, dither_, info.PageNumber, error, &context);
}

bool TCrImagePanel::SaveImageFile(const TImageFileInfo& info, const QString& path, ImageKind kind,
                                  ColorDepthOption depth, int width, int height)
{
    const Graphic* graphic = Picture().graphic();
    if (!graphic)
        return false;
    std::unique_ptr<BitmapGraphic> full;
    if (const BitmapGraphic* bmp = Picture().bitmap(); bmp && bmp->reduced()) {
        codec::Bitmap pixels;
        QString error;
        if (!FullPixels(info, pixels, error))
            throw ECrException(error);
        full = std::make_unique<BitmapGraphic>(std::move(pixels));
        graphic = full.get();
    }
    TWriteOptions options;
    options.JPEGQuality = jpegQuality_;
    options.JPEGSmoothing = jpegSmooth_;
    options.PNGInterlaced = pngInterlaced_;
    options.TIFFCompression = tiffCompression_;
    options.TIFFAppend = tiffAppend_;
    options.Dither = dither_;
    options.WebPQuality = webpQuality_;
    options.WebPLossless = webpLossless_;
    // Icons are saved on the panel's colour, metafiles at their display size.
    const std::unique_ptr<BitmapGraphic> rendered = RenderedCopy();
    return SaveGraphic(rendered ? *rendered : *graphic, info, path, kind, depth, width, height, options);
}

bool SaveGraphic(const Graphic& graphic, const TImageFileInfo& info, const QString& path, ImageKind kind,
                 ColorDepthOption depth, int width, int height, const TWriteOptions& options)
{
    if (graphic.width() <= 0 || graphic.height() <= 0 || graphic.empty())
        return false;
    codec::Bitmap copy;
    const codec::Bitmap* source = nullptr;
    if (graphic.kind() == GraphicKind::Gif) {
        copy = static_cast<const GifImage&>(graphic).currentFrameBitmap();
        source = &copy;
    } else if (auto* bmp = dynamic_cast<const BitmapGraphic*>(&graphic)) {
        source = &bmp->bitmap();
    } else {
        QImage canvas(graphic.width(), graphic.height(), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            graphic.draw(p, QRectF(0, 0, graphic.width(), graphic.height()));
        }
        copy = BitmapOfImage(canvas);
        source = &copy;
    }
    if (source->empty())
        throw ECrException(QStringLiteral("Not enough memory for the picture"));
    codec::Bitmap resized;
    if (width != 0 && height != 0) {
        if (width < 0 || height < 0 || !codec::Bitmap::sizeAllowed(width, height, 24))
            throw ECrException(QStringLiteral("The new size is out of range"));
        const QImage image = ImageOfBitmap(*source);
        if (image.isNull())
            throw ECrException(QStringLiteral("Not enough memory for the picture"));
        // Smooth scaling works on 32-bit pixels; indexed pictures are widened first.
        const QImage wide = image.convertToFormat(QImage::Format_RGB32);
        resized = BitmapOfImage(wide.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (resized.empty())
            throw ECrException(QStringLiteral("Not enough memory for the picture"));
        source = &resized;
    }
    QString error;
    if (!WriteImage(*source, path, kind, depth, info.Bits, options, error))
        throw ECrException(error);
    return true;
}

bool TCrImagePanel::Turn(const TImageFileInfo& info, codec::Status (*turn)(codec::Bitmap&, int))
{
    BitmapGraphic* bmp = Picture().bitmap();
    if (info.IsEmpty() || !bmp || bmp->empty())
        return false;
    codec::Bitmap turned = bmp->bitmap();
    if (bmp->reduced()) {
        QString error;
        if (!FullPixels(info, turned, error))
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

bool TCrImagePanel::StepTIFFPage(const TImageFileInfo& info, int delta)
{
    if (GifPicture() || info.Kind != ikTif)
        return false;
    tiffPageNumber_ += delta;
    return true;
}

bool OpenImageFile(TCrImagePanel& panel, const QString& path, TImageFileInfo& info)
{
    if (path.isEmpty())
        return false;
    // Asked with the name's own bytes: a name that is no UTF-8 still reaches the codec readers.
    if (!platform::PathAttributes(path))
        return false;
    const BusyCursor busy(QFileInfo(path).size() > kBusyCursorBytes);
    try {
        panel.LoadImageFile(path, info);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace imaging
