#pragma once
// A GIF file as the animated panel needs it. Loading scans the blocks for every frame's facts
// (rectangle, delay, disposal, transparency, interlace) without decoding the compressed data,
// and decodes frame 0 only; any other frame is decoded when it is asked for, so a long
// animation shows at once and is never held whole in memory.
#include "codec/Bitmap.h"
#include "imaging/AnimationSource.h"
#include "imaging/Graphic.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace imaging {

class GifComposer;

// Limits against hostile files: the logical screen is composed into 32-bit pixels and one frame
// is decoded into indices, so both are capped before anything is allocated.
inline constexpr std::int64_t kGifMaxScreenPixels = 32LL * 1024 * 1024;
inline constexpr std::int64_t kGifMaxFramePixels = 64LL * 1024 * 1024;

using GifDisposal = FrameDisposal;

// The facts of one frame, as the scan of the file found them.
class GifFrame {
public:
    QRect rect() const { return rect_; }                       // within the logical screen, may exceed it
    std::optional<QRgb> transparentColor() const;              // none without a valid transparent index
    int transparentIndex() const { return transparentIndex_; } // -1 for none
    GifDisposal disposal() const { return disposal_; }
    int delayMs() const { return delayMs_; } // the file's hundredths of a second times 10
    bool interlaced() const { return interlaced_; }
    int bitsPerPixel() const { return bits_; } // depth of the frame's colour table, 1 to 8
    const QList<QRgb>& palette() const { return palette_; }
    // False when the file ends inside the frame's data: it draws the rows that could be read.
    bool complete() const { return complete_; }

private:
    friend struct GifScanner;
    friend struct GifFrameDecoder;
    friend class GifImage;
    QRect rect_;
    int transparentIndex_ = -1;
    GifDisposal disposal_ = GifDisposal::Unspecified;
    int delayMs_ = 0;
    bool interlaced_ = false;
    bool complete_ = true;
    int bits_ = 8;
    QList<QRgb> palette_;         // shares the global table's storage when it uses it
    std::int64_t descriptor_ = 0; // offset of the frame's image separator in the file
    std::int64_t lzw_ = 0;        // offset of its LZW code size, the data's sub-blocks follow
    std::int64_t end_ = 0;        // the data ends here (its terminator's end, or the file's)
};

// One frame decoded: its palette indices.
class GifFramePixels : public DecodedFrame {
public:
    // Index of pixel (x, y) of the frame, or -1 where the file gave no data for it.
    int pixelIndex(int x, int y) const;
    // Rows the file did not supply are never drawn.
    void drawOnto(QImage& canvas, bool leaveOutTransparent) const override;
    std::size_t byteSize() const override { return indexCount_ + rowPresent_.size(); }
    // True when at least one row was read.
    bool anyRow() const;

private:
    friend struct GifFrameDecoder;
    QRect rect_;
    int transparentIndex_ = -1;
    QList<QRgb> palette_;
    // Rect width * height, left unset where rowPresent_ marks a row missing (never read there).
    std::unique_ptr<std::uint8_t[]> indices_;
    std::size_t indexCount_ = 0;
    std::vector<std::uint8_t> rowPresent_; // empty when every row was decoded
};

class GifImage : public Graphic, public AnimationSource {
public:
    // Reads a GIF file; nullptr and a message when it cannot be shown (not a GIF, an empty or
    // oversized screen, no frame at all, a first frame of which nothing can be read). A file cut
    // short keeps the frames and rows it has.
    // With early, a long file's image comes back once its first frame is read, and the rest of
    // the file is scanned on a worker: until it is done the image has the frames found so far
    // (scanning() is true), then it has all and its holder hears of the change. Only where a GUI
    // application runs, which delivers that news.
    static std::unique_ptr<GifImage> load(const QString& path, QString* error = nullptr, bool early = false);
    static std::unique_ptr<GifImage> loadFromMemory(const QByteArray& data, QString* error = nullptr);
    ~GifImage() override;

    GraphicKind kind() const override { return GraphicKind::Gif; }
    // The logical screen, or 0 while no frame is current.
    int width() const override;
    int height() const override;
    QList<QRgb> palette() const override { return content().palette; }
    // Marked transparent (the holder's switch) and at least one frame with a transparent colour.
    bool transparent() const override;
    // Draws the image's own current frame, composed with the frames before it.
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    int frameCount() const override { return static_cast<int>(content().frames.size()); }
    const GifFrame& frame(int i) const { return content().frames[static_cast<std::size_t>(i)]; }
    int screenWidth() const { return content().screenWidth; }
    int screenHeight() const { return content().screenHeight; }
    std::optional<QRgb> backgroundColor() const { return content().background; }
    int backgroundIndex() const { return content().backgroundIndex; }
    int bitsPerPixel() const { return content().bits; }
    bool anyFrameTransparent() const { return content().anyTransparent; }
    // The file ended inside a frame or another record: what it held is shown, the rest is lost.
    bool truncated() const { return content().truncated; }
    // True while the later frames of a long file are still being scanned.
    bool scanning() const;

    // The image's own current frame, kept within -1 ... frameCount() - 1; a change notifies
    // the holder.
    int frameIndex() const { return frameIndex_; }
    void setFrameIndex(int index);

    // The current frame alone, at the size of the logical screen, in its own palette (8 bits);
    // outside its rectangle the transparent index, else the background index, else 0.
    codec::Bitmap currentFrameBitmap() const;

    // The animation's view of the image.
    const void* animationId() const override { return &content(); }
    QSize screenSize() const override { return {content().screenWidth, content().screenHeight}; }
    QRect frameRect(int i) const override { return frame(i).rect(); }
    FrameDisposal frameDisposal(int i) const override { return frame(i).disposal(); }
    // The transparent colour of the image's own current frame; else the image's background
    // colour when it is transparent and has one; else the window colour. Keyed in the first case.
    QRgb canvasBackground(QRgb windowColor, bool* keyed) const override;
    // Frame i decoded from the file's bytes (frame 0 was decoded at load and is shared).
    std::shared_ptr<const DecodedFrame> decodeFrame(int i) const override { return decodePixels(i); }
    std::shared_ptr<const GifFramePixels> decodePixels(int i) const;
    int frameDelayMs(int i) const override { return frame(i).delayMs(); }
    // A frame cut short leaves rows undrawn, so it never counts.
    bool frameCoversOpaque(int i, bool leaveOutTransparent) const override
    {
        return frame(i).complete() && (!leaveOutTransparent || frame(i).transparentIndex() < 0);
    }
    int currentFrame() const override { return frameIndex_; }
    void setCurrentFrame(int index) override { setFrameIndex(index); }
    std::shared_ptr<const AnimationSource> frozen() const override;
    // Frames of any GIF decoded from their data on the calling thread so far: where the work of
    // playing runs.
    static int framesDecodedHere();

    // What the clipboard offers as "image/gif": the file's bytes while the file is still the one
    // shown (as it was read: same size and time); else, rather than other bytes, a GIF of the
    // current frame written from the pixels held.
    QByteArray data() const;

    // Identifies the decoded content; clones share it, so caches keyed on it stay valid.
    const void* contentId() const { return &content(); }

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
        QByteArray data;             // the bytes of a GIF given in memory
        std::shared_ptr<QFile> file; // else the file, open, from which frames are read
        std::int64_t headerEnd = 0;  // the header, screen descriptor and global table end here
        std::int64_t fileSize = -1;  // the file's size and change time when it was opened
        std::int64_t fileTimeNs = 0;
        std::shared_ptr<const GifFramePixels> first;
        // The bytes [offset, offset + length), fewer where the source ends; held may keep them.
        std::span<const std::uint8_t> bytes(std::int64_t offset, std::int64_t length,
                                            std::vector<std::uint8_t>& held) const;
    };

private:
    explicit GifImage(std::shared_ptr<const Content> content);
    friend struct GifGrowth;
    static std::unique_ptr<GifImage> fromScan(std::shared_ptr<Content> content, QString message,
                                              std::shared_ptr<QFile> file, QByteArray bytes, QString* error);
    // The content, the whole one as soon as the later frames' scan has finished.
    const Content& content() const
    {
        if (growth_ && !whole_)
            takeWhole();
        return *content_;
    }
    void takeWhole() const;

    mutable std::shared_ptr<const Content> content_;   // immutable once decoded, shared by clones
    mutable std::shared_ptr<const Content> partial_;   // the content before the scan finished
    mutable std::shared_ptr<struct GifGrowth> growth_; // until told that the later frames are scanned
    mutable bool whole_ = false;                       // content_ holds every frame
    int frameIndex_ = -1;
    // The pixels of the image's own current frame, decoded once when it became current.
    std::shared_ptr<const GifFramePixels> ownPixels() const;
    mutable std::shared_ptr<const GifFramePixels> own_;
    mutable int ownIndex_ = -1;
    std::unique_ptr<GifComposer> ownComposer_; // cache for draw(), behind a const API
};

} // namespace imaging
