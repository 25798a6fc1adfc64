#include "imaging/GifImage.h"

#include "imaging/GifComposer.h"
#include "platform/DirReader.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

struct MemoryReader {
    const GifByteType* data;
    std::size_t size;
    std::size_t pos = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

QList<QRgb> paletteOf(const ColorMapObject* map)
{
    QList<QRgb> out;
    if (!map || !map->Colors)
        return out;
    out.reserve(map->ColorCount);
    for (int i = 0; i < map->ColorCount; ++i)
        out.append(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return out;
}

// A file without any colour table still has pixels; show them as a grey ramp, black to white.
QList<QRgb> defaultPalette(int bits)
{
    const int n = 1 << bits;
    QList<QRgb> out;
    for (int i = 0; i < n; ++i) {
        const int v = n > 1 ? i * 255 / (n - 1) : 0;
        out.append(qRgb(v, v, v));
    }
    return out;
}

struct GifCloser {
    void operator()(GifFileType* gif) const { int err = 0; DGifCloseFile(gif, &err); }
};

// The last error was the data running out, not damaged data. A file that ends between two
// records (no trailer) lost nothing that it began, so only a cut inside a record counts.
bool cutOff(const GifFileType* gif)
{
    return gif->Error == D_GIF_ERR_READ_FAILED;
}

// Skips the rest of the current image's compressed blocks.
bool skipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

} // namespace

// Reads the file record by record, so that a file cut short keeps what came before the cut.
struct GifDecoder {
    static std::shared_ptr<GifImage::Content> decode(const QByteArray& bytes, QString& error)
    {
        MemoryReader reader{reinterpret_cast<const GifByteType*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size())};
        int err = 0;
        std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readFromMemory, &err));
        if (!gif) {
            error = err == D_GIF_ERR_NOT_GIF_FILE ? QStringLiteral("Not a GIF file")
                                                  : QStringLiteral("Bad GIF header");
            return nullptr;
        }
        auto content = std::make_shared<GifImage::Content>();
        content->screenWidth = gif->SWidth;
        content->screenHeight = gif->SHeight;
        if (content->screenWidth <= 0 || content->screenHeight <= 0) {
            error = QStringLiteral("Zero width or height of image");
            return nullptr;
        }
        if (std::int64_t(content->screenWidth) * content->screenHeight > kGifMaxScreenPixels) {
            error = QStringLiteral("The GIF image is too large");
            return nullptr;
        }
        const QList<QRgb> global = paletteOf(gif->SColorMap);
        content->palette = global;
        if (gif->SColorMap && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < global.size()) {
            content->backgroundIndex = gif->SBackGroundColor;
            content->background = global[gif->SBackGroundColor];
        }

        GraphicsControlBlock pending{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        std::int64_t totalPixels = 0;
        int maxBits = 1;
        bool done = false;
        while (!done) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
                break;
            switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                    content->truncated = cutOff(gif.get());
                    done = true;
                    break;
                }
                const GifImageDesc& d = gif->Image;
                GifFrame f;
                f.rect_ = QRect(d.Left, d.Top, d.Width, d.Height);
                f.interlaced_ = d.Interlace;
                f.disposal_ = pending.DisposalMode >= 0 && pending.DisposalMode <= 3
                                  ? static_cast<GifDisposal>(pending.DisposalMode)
                                  : GifDisposal::Unspecified;
                f.delayMs_ = std::max(pending.DelayTime, 0) * 10;
                const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
                f.palette_ = map ? paletteOf(map) : defaultPalette(8);
                f.bits_ = map ? std::clamp(map->BitsPerPixel, 1, 8) : 8;
                if (pending.TransparentColor >= 0 && pending.TransparentColor < f.palette_.size())
                    f.transparentIndex_ = pending.TransparentColor;
                pending = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};

                const std::int64_t pixels = std::int64_t(d.Width) * d.Height;
                totalPixels += pixels;
                if (totalPixels > kGifMaxTotalFramePixels) {
                    done = true; // keep the frames so far rather than swallow the machine
                    break;
                }
                if (pixels == 0) {
                    if (!skipImageData(gif.get())) {
                        content->truncated = cutOff(gif.get());
                        done = true;
                    }
                    content->frames.push_back(std::move(f));
                    break;
                }
                if (!decodeRows(gif.get(), f)) {
                    content->truncated = cutOff(gif.get());
                    done = true;
                    if (f.rowPresent_.empty() || std::none_of(f.rowPresent_.begin(), f.rowPresent_.end(),
                                                              [](std::uint8_t b) { return b != 0; }))
                        break; // nothing of this frame could be read
                }
                maxBits = std::max(maxBits, f.bits_);
                content->frames.push_back(std::move(f));
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
                    content->truncated = cutOff(gif.get());
                    done = true;
                    break;
                }
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                    DGifExtensionToGCB(ext[0], ext + 1, &pending);
                while (ext) {
                    if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
                        content->truncated = cutOff(gif.get());
                        done = true;
                        break;
                    }
                }
                break;
            }
            case TERMINATE_RECORD_TYPE:
            default:
                done = true;
                break;
            }
        }
        if (content->frames.empty()) {
            error = QStringLiteral("The GIF file holds no picture");
            return nullptr;
        }
        if (content->palette.isEmpty())
            content->palette = content->frames.front().palette_;
        content->bits = maxBits;
        content->anyTransparent = std::any_of(content->frames.begin(), content->frames.end(),
                                              [](const GifFrame& f) { return f.transparentIndex_ >= 0; });
        return content;
    }

    // Decodes the rows in file order (interlaced frames in their four passes); on a data error
    // the rows read so far are kept and the others marked missing.
    static bool decodeRows(GifFileType* gif, GifFrame& f)
    {
        const int w = f.rect_.width();
        const int h = f.rect_.height();
        f.indices_.assign(static_cast<std::size_t>(w) * h, 0);
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        const int passes = f.interlaced_ ? 4 : 1;
        std::vector<std::uint8_t> present(static_cast<std::size_t>(h), 0);
        for (int p = 0; p < passes; ++p) {
            for (int y = f.interlaced_ ? start[p] : 0; y < h; y += f.interlaced_ ? step[p] : 1) {
                if (DGifGetLine(gif, f.indices_.data() + static_cast<std::size_t>(y) * w, w) == GIF_ERROR) {
                    f.rowPresent_ = std::move(present);
                    return false;
                }
                present[static_cast<std::size_t>(y)] = 1;
            }
        }
        return true;
    }
};

// ---- GifFrame

std::optional<QRgb> GifFrame::transparentColor() const
{
    if (transparentIndex_ < 0)
        return std::nullopt;
    return palette_[transparentIndex_];
}

int GifFrame::pixelIndex(int x, int y) const
{
    if (!QRect(0, 0, rect_.width(), rect_.height()).contains(x, y))
        return -1;
    if (!rowPresent_.empty() && !rowPresent_[static_cast<std::size_t>(y)])
        return -1;
    return indices_[static_cast<std::size_t>(y) * rect_.width() + x];
}

void GifFrame::drawOnto(QImage& canvas, bool leaveOutTransparent) const
{
    const QRect clip = rect_ & canvas.rect();
    if (clip.isEmpty())
        return;
    // Indices beyond a short colour table show black rather than fail the file.
    QRgb lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = i < palette_.size() ? (palette_[i] | 0xFF000000u) : 0xFF000000u;
    if (leaveOutTransparent && transparentIndex_ >= 0)
        lut[transparentIndex_] = 0;
    const int w = rect_.width();
    const int x0 = clip.left() - rect_.left();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int fy = y - rect_.top();
        if (!rowPresent_.empty() && !rowPresent_[static_cast<std::size_t>(fy)])
            continue;
        const std::uint8_t* src = indices_.data() + static_cast<std::size_t>(fy) * w + x0;
        auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(y)) + clip.left();
        for (int x = 0, n = clip.width(); x < n; ++x) {
            const QRgb c = lut[src[x]];
            if (c)
                dst[x] = c;
        }
    }
}

// ---- GifImage

GifImage::GifImage(std::shared_ptr<const Content> content)
    : content_(std::move(content)), ownComposer_(std::make_unique<GifComposer>())
{
    frameIndex_ = content_->frames.empty() ? -1 : 0;
    transparent_ = true; // a decoded GIF is marked transparent; transparent() also asks the frames
}

GifImage::~GifImage() = default;

std::unique_ptr<GifImage> GifImage::load(const QString& path, QString* error)
{
    QFile file;
    if (!platform::OpenForReading(file, path)) { // by the name's own bytes
        if (error)
            *error = QStringLiteral("Cannot open the file");
        return nullptr;
    }
    return loadFromMemory(file.readAll(), error);
}

std::unique_ptr<GifImage> GifImage::loadFromMemory(const QByteArray& data, QString* error)
{
    QString message;
    auto content = GifDecoder::decode(data, message);
    if (!content) {
        if (error)
            *error = message;
        return nullptr;
    }
    content->data = data;
    content->data.detach(); // the caller's bytes may be borrowed (fromRawData)
    return std::unique_ptr<GifImage>(new GifImage(std::move(content)));
}

int GifImage::width() const { return frameIndex_ >= 0 ? content_->screenWidth : 0; }
int GifImage::height() const { return frameIndex_ >= 0 ? content_->screenHeight : 0; }

bool GifImage::transparent() const { return transparent_ && content_->anyTransparent; }

void GifImage::setFrameIndex(int index)
{
    index = std::clamp(index, -1, frameCount() - 1);
    if (index == frameIndex_)
        return;
    frameIndex_ = index;
    changed();
}

void GifImage::draw(QPainter& painter, const QRectF& target) const
{
    if (frameIndex_ < 0)
        return;
    GifComposer::Options options;
    options.gifTransparent = transparent();
    // qGuiApp would be a bad cast under a plain QCoreApplication (the command line, tests).
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        options.windowColor = QGuiApplication::palette().color(QPalette::Base).rgb();
    const QImage& frame = ownComposer_->compose(*this, frameIndex_, options);
    painter.drawImage(target, frame);
}

std::unique_ptr<Graphic> GifImage::clone() const
{
    std::unique_ptr<GifImage> copy(new GifImage(content_));
    copy->frameIndex_ = frameIndex_;
    copy->transparent_ = transparent_;
    return copy;
}

codec::Bitmap GifImage::currentFrameBitmap() const
{
    codec::Bitmap out;
    if (frameIndex_ < 0)
        return out;
    const GifFrame& f = frame(frameIndex_);
    const int w = content_->screenWidth;
    const int h = content_->screenHeight;
    out.width = w;
    out.height = h;
    out.bits = 8;
    out.stride = (w + 3) & ~3;
    for (QRgb c : f.palette())
        out.palette.push_back(c | 0xFF000000u);
    const bool globalTable = !f.palette().isEmpty() && f.palette() == content_->palette;
    std::uint8_t fill = 0;
    if (f.transparentIndex() >= 0)
        fill = static_cast<std::uint8_t>(f.transparentIndex());
    else if (globalTable && content_->backgroundIndex >= 0)
        fill = static_cast<std::uint8_t>(content_->backgroundIndex);
    out.pixels.assign(static_cast<std::size_t>(out.stride) * h, fill);
    int maxIndex = fill;
    const QRect clip = f.rect() & QRect(0, 0, w, h);
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        std::uint8_t* row = out.row(y);
        for (int x = clip.left(); x <= clip.right(); ++x) {
            const int i = f.pixelIndex(x - f.rect().left(), y - f.rect().top());
            if (i >= 0) {
                row[x] = static_cast<std::uint8_t>(i);
                maxIndex = std::max(maxIndex, i);
            }
        }
    }
    // An index past a short colour table must still name an entry: pad with black.
    while (static_cast<int>(out.palette.size()) <= maxIndex)
        out.palette.push_back(0xFF000000u);
    return out;
}

} // namespace imaging
