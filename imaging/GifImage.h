#pragma once
// A decoded GIF file: its logical screen, palettes and frames, as the animated panel needs them.
// Frames keep their palette indices; composing them (GifComposer) happens on demand, so a long
// animation costs one byte per frame pixel and nothing more until it is shown.
#include "codec/Bitmap.h"
#include "imaging/Graphic.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace imaging {

class GifComposer;

// Limits against hostile files: the logical screen is composed into 32-bit pixels, and every
// frame keeps its indices, so both are capped before anything is allocated.
inline constexpr std::int64_t kGifMaxScreenPixels = 32LL * 1024 * 1024;
inline constexpr std::int64_t kGifMaxTotalFramePixels = 512LL * 1024 * 1024;

enum class GifDisposal : std::uint8_t { Unspecified = 0, Keep = 1, RestoreBackground = 2, RestorePrevious = 3 };

class GifFrame {
public:
    QRect rect() const { return rect_; }              // within the logical screen, may exceed it
    std::optional<QRgb> transparentColor() const;     // none without a valid transparent index
    int transparentIndex() const { return transparentIndex_; } // -1 for none
    GifDisposal disposal() const { return disposal_; }
    int delayMs() const { return delayMs_; }          // the file's hundredths of a second times 10
    bool interlaced() const { return interlaced_; }
    int bitsPerPixel() const { return bits_; }        // depth of the frame's colour table, 1 to 8
    const QList<QRgb>& palette() const { return palette_; }
    // Index of pixel (x, y) of the frame, or -1 where the file gave no data for it.
    int pixelIndex(int x, int y) const;

    // Draws the frame onto an ARGB32 (premultiplied) canvas at its rectangle, clipped to the
    // canvas. With leaveOutTransparent its transparent index is not drawn; rows the file did not
    // supply are never drawn.
    void drawOnto(QImage& canvas, bool leaveOutTransparent) const;

private:
    friend struct GifDecoder;
    QRect rect_;
    int transparentIndex_ = -1;
    GifDisposal disposal_ = GifDisposal::Unspecified;
    int delayMs_ = 0;
    bool interlaced_ = false;
    int bits_ = 8;
    QList<QRgb> palette_;
    std::vector<std::uint8_t> indices_;   // rect width * height
    std::vector<std::uint8_t> rowPresent_; // empty when every row was decoded
};

class GifImage : public Graphic {
public:
    // Reads a GIF file; nullptr and a message when it cannot be shown (not a GIF, an empty or
    // oversized screen, no frame at all). A file cut short keeps the frames and rows it has.
    static std::unique_ptr<GifImage> load(const QString& path, QString* error = nullptr);
    static std::unique_ptr<GifImage> loadFromMemory(const QByteArray& data, QString* error = nullptr);
    ~GifImage() override;

    GraphicKind kind() const override { return GraphicKind::Gif; }
    // The logical screen, or 0 while no frame is current.
    int width() const override;
    int height() const override;
    QList<QRgb> palette() const override { return content_->palette; }
    // Marked transparent (the holder's switch) and at least one frame with a transparent colour.
    bool transparent() const override;
    // Draws the image's own current frame, composed with the frames before it.
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    int frameCount() const { return static_cast<int>(content_->frames.size()); }
    const GifFrame& frame(int i) const { return content_->frames[static_cast<std::size_t>(i)]; }
    int screenWidth() const { return content_->screenWidth; }
    int screenHeight() const { return content_->screenHeight; }
    std::optional<QRgb> backgroundColor() const { return content_->background; }
    int backgroundIndex() const { return content_->backgroundIndex; }
    int bitsPerPixel() const { return content_->bits; }
    bool anyFrameTransparent() const { return content_->anyTransparent; }
    // The file ended inside a frame or another record: what it held is shown, the rest is lost.
    bool truncated() const { return content_->truncated; }

    // The image's own current frame, kept within -1 ... frameCount() - 1; a change notifies
    // the holder.
    int frameIndex() const { return frameIndex_; }
    void setFrameIndex(int index);

    // The current frame alone, at the size of the logical screen, in its own palette (8 bits);
    // outside its rectangle the transparent index, else the background index, else 0.
    codec::Bitmap currentFrameBitmap() const;

    // The file's bytes as read: what the clipboard offers as "image/gif".
    const QByteArray& data() const { return content_->data; }

    // Identifies the decoded content; clones share it, so caches keyed on it stay valid.
    const void* contentId() const { return content_.get(); }

    struct Content {
        int screenWidth = 0;
        int screenHeight = 0;
        int bits = 1;
        int backgroundIndex = -1;
        std::optional<QRgb> background;
        QList<QRgb> palette;
        std::vector<GifFrame> frames;
        bool anyTransparent = false;
        bool truncated = false;
        QByteArray data;
    };

private:
    explicit GifImage(std::shared_ptr<const Content> content);

    std::shared_ptr<const Content> content_;  // immutable once decoded, shared by clones
    int frameIndex_ = -1;
    std::unique_ptr<GifComposer> ownComposer_; // cache for draw(), behind a const API
};

} // namespace imaging
