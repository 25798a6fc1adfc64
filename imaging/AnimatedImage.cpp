#include "imaging/AnimatedImage.h"

#include "imaging/Crde96.h"
#include "imaging/GifComposer.h"
#include "platform/DirReader.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <cstring>

namespace imaging {

void SequenceFrame::drawOnto(QImage& canvas, bool) const
{
    const QRect clip = rect_ & canvas.rect();
    if (clip.isEmpty() || pixels_.empty())
        return;
    const int w = rect_.width();
    const int x0 = clip.left() - rect_.left();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const std::uint32_t* src = pixels_.data() + std::size_t(y - rect_.top()) * w + x0;
        auto* dst = reinterpret_cast<std::uint32_t*>(canvas.scanLine(y)) + clip.left();
        const int n = clip.width();
        if (!blend_) {
            std::memcpy(dst, src, std::size_t(n) * 4);
            continue;
        }
        for (int x = 0; x < n; ++x) {
            const std::uint32_t s = src[x];
            const std::uint32_t a = s >> 24;
            if (a == 255) {
                dst[x] = s;
            } else if (a != 0) {
                // Source over, premultiplied: d * (255 - a) / 255 on two channels at a time.
                const std::uint32_t d = dst[x], inv = 255 - a;
                std::uint32_t rb = (d & 0x00FF00FFu) * inv + 0x00800080u;
                rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
                std::uint32_t ag = ((d >> 8) & 0x00FF00FFu) * inv + 0x00800080u;
                ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
                dst[x] = s + (rb | ag);
            }
        }
    }
}

AnimatedImage::AnimatedImage(std::shared_ptr<const Content> content)
    : content_(std::move(content)), ownComposer_(std::make_unique<GifComposer>())
{
    transparent_ = true;
}

AnimatedImage::~AnimatedImage() = default;

std::unique_ptr<AnimatedImage> AnimatedImage::load(const QString& path, QString* error)
{
    QFile file;
    QString why;
    if (!platform::OpenForReading(file, path, &why)) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("Cannot open the file") : why;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    const qint64 size = file.size();
    if (size > 0) {
        bytes.resize(std::size_t(size));
        if (file.read(reinterpret_cast<char*>(bytes.data()), size) != size) {
            if (error)
                *error = QStringLiteral("Cannot read the file");
            return nullptr;
        }
    }
    codec::Status status = codec::kOk;
    // In the screen's colours, as the still readers give them.
    codec::ReadContext colours;
    ApplyDisplayColours(colours);
    std::shared_ptr<codec::FrameSequence> sequence = codec::openAnimation(std::move(bytes), status, &colours);
    if (!sequence) {
        if (error)
            *error = status == codec::kNotRecognized ? QString() : CodecErrorText(status);
        return nullptr;
    }
    if (std::int64_t(sequence->width()) * sequence->height() > kAnimationMaxCanvasPixels) {
        if (error)
            *error = QStringLiteral("The animation is too large");
        return nullptr;
    }
    auto content = std::make_shared<Content>();
    content->sequence = std::move(sequence);
    std::unique_ptr<AnimatedImage> image(new AnimatedImage(content));
    // Frame 0 is what shows first: decode it now, and refuse a file of which nothing shows.
    auto first = std::static_pointer_cast<const SequenceFrame>(image->decodeFrame(0));
    if (!first->decoded()) {
        if (error)
            *error = CodecErrorText(codec::kBadData);
        return nullptr;
    }
    content->first = std::move(first);
    return image;
}

QRect AnimatedImage::frameRect(int i) const
{
    const codec::AnimationFrame& f = content_->sequence->frames()[std::size_t(i)];
    return {f.x, f.y, f.width, f.height};
}

FrameDisposal AnimatedImage::frameDisposal(int i) const
{
    return content_->sequence->frames()[std::size_t(i)].disposeToBackground ? FrameDisposal::RestoreBackground
                                                                            : FrameDisposal::Keep;
}

// Where nothing is drawn the canvas is transparent, and what is under it shows.
QRgb AnimatedImage::canvasBackground(QRgb windowColor, bool* keyed) const
{
    if (keyed)
        *keyed = true;
    return windowColor | 0xFF000000u;
}

std::shared_ptr<const DecodedFrame> AnimatedImage::decodeOf(const Content& content, int i)
{
    if (i == 0 && content.first)
        return content.first;
    const codec::AnimationFrame& f = content.sequence->frames()[std::size_t(i)];
    std::vector<std::uint32_t> pixels;
    if (!content.sequence->decodeFrame(i, pixels))
        pixels.clear();
    return std::make_shared<SequenceFrame>(QRect(f.x, f.y, f.width, f.height), f.blend, std::move(pixels));
}

std::shared_ptr<const DecodedFrame> AnimatedImage::decodeFrame(int i) const { return decodeOf(*content_, i); }

std::function<std::shared_ptr<const DecodedFrame>()> AnimatedImage::decodeTask(int i) const
{
    return [content = content_, i] { return decodeOf(*content, i); };
}

void AnimatedImage::setCurrentFrame(int index)
{
    index = std::clamp(index, 0, frameCount() - 1);
    if (index == frameIndex_)
        return;
    frameIndex_ = index;
    changed();
}

void AnimatedImage::draw(QPainter& painter, const QRectF& target) const
{
    GifComposer::Options options;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        options.windowColor = QGuiApplication::palette().color(QPalette::Base).rgb();
    painter.drawImage(target, ownComposer_->compose(*this, frameIndex_, options));
}

std::shared_ptr<const AnimationSource> AnimatedImage::frozen() const
{
    std::shared_ptr<AnimatedImage> copy(new AnimatedImage(content_));
    copy->frameIndex_ = frameIndex_;
    copy->transparent_ = transparent_;
    return copy;
}

std::unique_ptr<Graphic> AnimatedImage::clone() const
{
    std::unique_ptr<AnimatedImage> copy(new AnimatedImage(content_));
    copy->frameIndex_ = frameIndex_;
    copy->transparent_ = transparent_;
    return copy;
}

codec::Bitmap AnimatedImage::currentFrameBitmap(QRgb background) const
{
    codec::Bitmap out;
    GifComposer composer;
    const QImage& canvas = composer.compose(*this, frameIndex_, {});
    if (canvas.isNull() || !out.allocateUninitialized(canvas.width(), canvas.height(), 24))
        return {};
    const std::uint32_t bg = background;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(canvas.constScanLine(y));
        std::uint8_t* dst = out.row(y);
        for (int x = 0; x < canvas.width(); ++x, dst += 3) {
            // The premultiplied pixel over the background, as the still readers compose alpha.
            const std::uint32_t p = src[x], inv = 255 - (p >> 24);
            auto over = [&](int shift) {
                const std::uint32_t t = ((bg >> shift) & 0xFF) * inv + 128;
                return std::uint8_t(std::min<std::uint32_t>(255, ((p >> shift) & 0xFF) + ((t + (t >> 8)) >> 8)));
            };
            dst[0] = over(16);
            dst[1] = over(8);
            dst[2] = over(0);
        }
    }
    return out;
}

} // namespace imaging
