#include "imaging/GifImage.h"

#include "imaging/GifComposer.h"
#include "platform/DirReader.h"

#include <QFile>
#include <gif_lib.h>
#include <QGuiApplication>
#include <QPalette>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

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

} // namespace

// Walks the blocks of the file and records every frame's facts, stepping over the compressed
// data sub-block by sub-block. It stops where giflib's reader would give up, so a frame it
// lists is one the decoder reaches.
struct GifScanner {
    // The bytes come from memory, or from the file a chunk at a time: the file is never held
    // whole, so a long animation costs no copy of itself and its first frame waits for no read
    // of the rest. buf holds the bytes [base, base + avail) of the stream.
    const std::uint8_t* mem = nullptr;
    std::int64_t memSize = 0;
    QFile* file = nullptr;
    const std::atomic<bool>* stop = nullptr; // set when no one waits for the rest any more
    bool keep = false;
    std::vector<std::uint8_t> buf;
    std::int64_t base = 0;
    std::int64_t avail = 0;
    bool eof = false;
    std::int64_t pos = 0;

    static constexpr std::int64_t kChunk = 1 << 20;

    // Where the stream ended; known once has() has failed.
    std::int64_t end() const { return mem ? memSize : base + avail; }

    void dropBefore(std::int64_t at)
    {
        const std::int64_t drop = std::min(at - base, avail);
        if (drop <= 0)
            return;
        std::memmove(buf.data(), buf.data() + drop, static_cast<std::size_t>(avail - drop));
        base += drop;
        avail -= drop;
    }

    // True when the bytes [pos, pos + n) are there, reading more of the file if need be. A
    // file that cannot be read again later (a pipe) is kept whole, in buf from offset 0.
    bool has(std::int64_t n)
    {
        if (mem)
            return pos + n <= memSize;
        if (pos + n <= base + avail)
            return true;
        if (!keep)
            dropBefore(pos);
        while (pos + n > base + avail) {
            if (eof || (stop && stop->load(std::memory_order_relaxed)))
                return false;
            const std::int64_t want = std::max<std::int64_t>(kChunk, pos + n - (base + avail));
            if (static_cast<std::int64_t>(buf.size()) < avail + want)
                buf.resize(static_cast<std::size_t>(avail + want));
            ssize_t got;
            do
                got = ::read(file->handle(), buf.data() + avail, buf.size() - static_cast<std::size_t>(avail));
            while (got < 0 && errno == EINTR);
            if (got <= 0) {
                eof = true;
                return false;
            }
            avail += got;
            if (!keep)
                dropBefore(pos); // a step over sub-blocks may land past what was read
        }
        return true;
    }
    // What was read of a kept file.
    QByteArray kept() const { return QByteArray(reinterpret_cast<const char*>(buf.data()), avail); }
    const std::uint8_t* at(std::int64_t offset) const { return mem ? mem + offset : buf.data() + (offset - base); }
    int u8(std::int64_t offset) const { return *at(offset); }
    int u16(std::int64_t offset) const { return at(offset)[0] | (at(offset)[1] << 8); }

    // Skips sub-blocks up to their terminator; false when the file ends first.
    bool skipSubBlocks()
    {
        while (has(1)) {
            const int n = u8(pos);
            pos += 1 + n;
            if (n == 0)
                return true;
        }
        return false;
    }

    static QList<QRgb> table(const std::uint8_t* at, int count)
    {
        QList<QRgb> out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out.append(qRgb(at[3 * i], at[3 * i + 1], at[3 * i + 2]));
        return out;
    }

    // The graphic control extension's facts, waiting for the image they belong to.
    struct Control {
        int disposal = 0, delay = 0, transparent = -1;
    };
    enum class Step { Next, Stop };

    // The screen descriptor and the global colour table; false with error set when unusable.
    bool readHeader(GifImage::Content& content, int& packed, QString& error)
    {
        if (!has(6) || std::memcmp(at(0), "GIF", 3) != 0) {
            error = QStringLiteral("Not a GIF file");
            return false;
        }
        if (!has(13)) {
            error = QStringLiteral("Bad GIF header");
            return false;
        }
        content.screenWidth = u16(6);
        content.screenHeight = u16(8);
        packed = u8(10);
        pos = 13;
        if (packed & 0x80) {
            const int count = 1 << ((packed & 7) + 1);
            if (!has(3 * count)) {
                error = QStringLiteral("Bad GIF header");
                return false;
            }
            content.palette = table(at(pos), count);
            pos += 3 * count;
            const int bg = u8(11);
            if (bg < count) {
                content.backgroundIndex = bg;
                content.background = content.palette[bg];
            }
        }
        content.headerEnd = pos;
        if (content.screenWidth <= 0 || content.screenHeight <= 0) {
            error = QStringLiteral("Zero width or height of image");
            return false;
        }
        if (std::int64_t(content.screenWidth) * content.screenHeight > kGifMaxScreenPixels) {
            error = QStringLiteral("The GIF image is too large");
            return false;
        }
        return true;
    }

    // An extension: a graphic control's facts are kept for the next image.
    Step readExtension(GifImage::Content& content, Control& control)
    {
        if (!has(2)) {
            content.truncated = true;
            return Step::Stop;
        }
        const int label = u8(pos + 1);
        pos += 2;
        if (label == 0xF9 && has(1) && u8(pos) >= 4 && has(5)) {
            const int flags = u8(pos + 1);
            control.disposal = (flags >> 2) & 7;
            control.delay = u16(pos + 2);
            control.transparent = (flags & 1) ? u8(pos + 4) : -1;
        }
        if (!skipSubBlocks()) {
            content.truncated = true;
            return Step::Stop;
        }
        return Step::Next;
    }

    // An image descriptor, its colour table and its data, stepped over; the frame is listed
    // when the decoder would reach it.
    Step readImage(GifImage::Content& content, Control& control, int packed, const QList<QRgb>& fallback)
    {
        if (!has(10)) {
            content.truncated = true;
            return Step::Stop;
        }
        GifFrame f;
        f.descriptor_ = pos;
        const int w = u16(pos + 5), h = u16(pos + 7), flags = u8(pos + 9);
        f.rect_ = QRect(u16(pos + 1), u16(pos + 3), w, h);
        f.interlaced_ = flags & 0x40;
        pos += 10;
        if (flags & 0x80) {
            const int count = 1 << ((flags & 7) + 1);
            if (!has(3 * count)) {
                content.truncated = true;
                return Step::Stop;
            }
            f.palette_ = table(at(pos), count);
            f.bits_ = (flags & 7) + 1;
            pos += 3 * count;
        } else if (packed & 0x80) {
            f.palette_ = content.palette; // the global table, shared, not copied
            f.bits_ = (packed & 7) + 1;
        } else {
            f.palette_ = fallback;
            f.bits_ = 8;
        }
        f.disposal_ = control.disposal <= 3 ? static_cast<GifDisposal>(control.disposal) : GifDisposal::Unspecified;
        f.delayMs_ = control.delay * 10;
        if (control.transparent >= 0 && control.transparent < f.palette_.size())
            f.transparentIndex_ = control.transparent;
        control = {};
        if (!has(1)) {
            content.truncated = true;
            return Step::Stop;
        }
        // giflib refuses an empty frame and a code size it cannot start with.
        if (w == 0 || h == 0 || std::int64_t(w) * h > kGifMaxFramePixels || u8(pos) > 8)
            return Step::Stop;
        f.lzw_ = pos;
        pos += 1;
        const std::int64_t dataStart = pos;
        f.complete_ = skipSubBlocks();
        f.end_ = f.complete_ ? pos : end();
        Step next = Step::Next;
        if (!f.complete_) {
            content.truncated = true;
            next = Step::Stop;
            if (end() - dataStart < 2)
                return next; // nothing of this frame's data is there
        }
        content.frames.push_back(std::move(f));
        return next;
    }

    int packed = 0;
    QList<QRgb> fallback;
    Control control;
    bool walked = false; // the walk reached its end

    // The header, then the frames; with early, the walk stops after the first frame when more
    // than kEarlyRest bytes follow (or how many is not known), for walk() to go on with later.
    std::shared_ptr<GifImage::Content> scan(QString& error, bool early = false)
    {
        auto content = std::make_shared<GifImage::Content>();
        if (!readHeader(*content, packed, error))
            return nullptr;
        fallback = defaultPalette(8);
        walk(*content, early);
        if (content->frames.empty()) {
            error = QStringLiteral("The GIF file holds no picture");
            return nullptr;
        }
        finish(*content);
        return content;
    }

    static constexpr std::int64_t kEarlyRest = 4 * kChunk;

    // A file that ends between two records (no trailer) lost nothing it began; one that ends
    // inside a record is truncated. The trailer, or a block no reader knows, ends the walk.
    void walk(GifImage::Content& content, bool early)
    {
        const std::int64_t size = early && file && !file->isSequential() ? file->size() : -1;
        for (Step step = Step::Next; step == Step::Next && has(1);) {
            const int type = u8(pos);
            step = type == 0x21   ? readExtension(content, control)
                   : type == 0x2C ? readImage(content, control, packed, fallback)
                                  : Step::Stop;
            if (step == Step::Next && early && type == 0x2C && (size < 0 || size - pos > kEarlyRest))
                return;
        }
        walked = true;
    }

    void finish(GifImage::Content& content) const
    {
        if (content.palette.isEmpty())
            content.palette = content.frames.front().palette_;
        int maxBits = 1;
        for (const GifFrame& f : content.frames)
            maxBits = std::max(maxBits, f.bits_);
        content.bits = maxBits;
        content.anyTransparent = std::any_of(content.frames.begin(), content.frames.end(),
                                             [](const GifFrame& f) { return f.transparentIndex_ >= 0; });
    }
};

// The LZW decoder of the frame data. A code's string is always a piece of the output already
// written (its prefix where that was emitted, plus one byte), so each code is a copy from earlier
// output: the table keeps where and how long, no prefix chains are walked and no stack is used.
struct GifLzw {
    static constexpr int kMaxCodes = 4096;
    std::uint32_t at[kMaxCodes];
    std::uint16_t length[kMaxCodes];

    // Bytes out has past `total`, which a short string's copy may write.
    static constexpr std::size_t kSlack = 16;

    // Decodes up to `total` pixels from the data sub-blocks at p (after the code size byte) into
    // out (total + kSlack bytes); returns how many it produced before the data ended, broke or
    // reached its end code.
    std::size_t decode(int codeSize, const std::uint8_t* p, const std::uint8_t* end, std::uint8_t* out,
                       std::size_t total)
    {
        const int clear = 1 << codeSize;
        const int eoi = clear + 1;
        int bits = codeSize + 1, next = clear + 2, prev = -1;
        std::size_t prevAt = 0; // where the previous code's string was just written
        std::uint64_t acc = 0;
        int have = 0;      // bits in acc
        int blockLeft = 0; // bytes left in the current sub-block
        std::size_t n = 0;
        while (n < total) {
            while (have < bits) {
                if (blockLeft == 0) {
                    if (p >= end || *p == 0)
                        return n; // the data ends before its end code
                    blockLeft = *p++;
                }
                if (p >= end)
                    return n;
                acc |= std::uint64_t(*p++) << have;
                have += 8;
                --blockLeft;
            }
            const int code = int(acc & ((1u << bits) - 1));
            acc >>= bits;
            have -= bits;
            if (code == clear) {
                bits = codeSize + 1;
                next = clear + 2;
                prev = -1;
                continue;
            }
            if (code == eoi)
                return n;
            const bool defined = code < clear || (code > eoi && code < next);
            if (!defined && !(code == next && prev >= 0))
                return n; // a code not defined yet: the data is broken here
            // The new entry is the previous string and the first byte of this one, which is
            // the byte written next: it starts where the previous string was just written.
            if (prev >= 0 && next < kMaxCodes) {
                at[next] = std::uint32_t(prevAt);
                length[next] = std::uint16_t(length[prev] + 1);
                ++next;
                if (next == (1 << bits) && bits < 12)
                    ++bits;
            }
            prevAt = n;
            if (code < clear) {
                out[n++] = std::uint8_t(code);
                length[code] = 1;
            } else {
                // The copy may overlap its source (a code defined by itself): byte by byte, in order.
                const std::size_t len = std::min<std::size_t>(length[code], total - n);
                const std::uint8_t* src = out + at[code];
                if (at[code] + len <= n && len <= kSlack) {
                    // Most strings are short: one copy of kSlack bytes, both halves read before
                    // either is written, the bytes past len overwritten later.
                    std::uint64_t a, b;
                    std::memcpy(&a, src, 8);
                    std::memcpy(&b, src + 8, 8);
                    std::memcpy(out + n, &a, 8);
                    std::memcpy(out + n + 8, &b, 8);
                } else if (at[code] + len <= n)
                    std::memcpy(out + n, src, len);
                else
                    for (std::size_t k = 0; k < len; ++k)
                        out[n + k] = src[k];
                n += len;
            }
            prev = code;
        }
        return n;
    }
};

namespace {
thread_local int tlsFramesDecoded = 0; // frames decoded on this thread
} // namespace

// Decodes one frame from the file's bytes.
struct GifFrameDecoder {
    static std::shared_ptr<GifFramePixels> decode(const GifImage::Content& content, const GifFrame& facts)
    {
        ++tlsFramesDecoded;
        auto out = std::make_shared<GifFramePixels>();
        out->rect_ = facts.rect();
        out->transparentIndex_ = facts.transparentIndex();
        out->palette_ = facts.palette();
        const int w = facts.rect().width();
        const int h = facts.rect().height();
        const std::size_t total = static_cast<std::size_t>(w) * h;
        out->indices_.reset(new std::uint8_t[total + GifLzw::kSlack]); // every row read is written
        out->indexCount_ = total;
        std::vector<std::uint8_t> held;
        const std::int64_t length = facts.end_ - facts.lzw_;
        const std::span<const std::uint8_t> bytes = content.bytes(facts.lzw_, length, held);
        const std::uint8_t* p = bytes.data();
        const std::uint8_t* end = p + bytes.size();
        std::size_t got = 0;
        // Interlaced rows come in four passes; they are decoded in file order and placed after.
        std::unique_ptr<std::uint8_t[]> passes(facts.interlaced() ? new std::uint8_t[total + GifLzw::kSlack] : nullptr);
        if (p < end && *p <= 8) {
            std::unique_ptr<GifLzw> lzw(new GifLzw); // its tables are set before they are read
            got = lzw->decode(*p, p + 1, end, facts.interlaced() ? passes.get() : out->indices_.get(), total);
        }
        const int rows = static_cast<int>(got / static_cast<std::size_t>(std::max(w, 1)));
        std::vector<std::uint8_t> present(static_cast<std::size_t>(h), 0);
        static constexpr int start[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        int r = 0;
        for (int pass = 0; pass < (facts.interlaced() ? 4 : 1); ++pass) {
            for (int y = facts.interlaced() ? start[pass] : 0; y < h && r < rows;
                 y += facts.interlaced() ? step[pass] : 1, ++r) {
                if (facts.interlaced())
                    std::memcpy(out->indices_.get() + static_cast<std::size_t>(y) * w,
                                passes.get() + static_cast<std::size_t>(r) * w, static_cast<std::size_t>(w));
                present[static_cast<std::size_t>(y)] = 1;
            }
        }
        // Rows the data did not reach are marked missing; a row cut short is one of them.
        if (rows < h)
            out->rowPresent_ = std::move(present);
        return out;
    }
};

// ---- GifFrame

std::optional<QRgb> GifFrame::transparentColor() const
{
    if (transparentIndex_ < 0)
        return std::nullopt;
    return palette_[transparentIndex_];
}

// ---- GifFramePixels

bool GifFramePixels::anyRow() const
{
    return rowPresent_.empty() ||
           std::any_of(rowPresent_.begin(), rowPresent_.end(), [](std::uint8_t b) { return b != 0; });
}

int GifFramePixels::pixelIndex(int x, int y) const
{
    if (!QRect(0, 0, rect_.width(), rect_.height()).contains(x, y))
        return -1;
    if (!rowPresent_.empty() && !rowPresent_[static_cast<std::size_t>(y)])
        return -1;
    return indices_[static_cast<std::size_t>(y) * rect_.width() + x];
}

void GifFramePixels::drawOnto(QImage& canvas, bool leaveOutTransparent) const
{
    const QRect clip = rect_ & canvas.rect();
    if (clip.isEmpty())
        return;
    // Indices beyond a short colour table show black rather than fail the file.
    QRgb lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = i < palette_.size() ? (palette_[i] | 0xFF000000u) : 0xFF000000u;
    const bool keyed = leaveOutTransparent && transparentIndex_ >= 0;
    if (keyed)
        lut[transparentIndex_] = 0;
    const int w = rect_.width();
    const int x0 = clip.left() - rect_.left();
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int fy = y - rect_.top();
        if (!rowPresent_.empty() && !rowPresent_[static_cast<std::size_t>(fy)])
            continue;
        const std::uint8_t* src = indices_.get() + static_cast<std::size_t>(fy) * w + x0;
        auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(y)) + clip.left();
        const int n = clip.width();
        if (!keyed) {
            for (int x = 0; x < n; ++x)
                dst[x] = lut[src[x]];
            continue;
        }
        for (int x = 0; x < n; ++x) {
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

// The rest of a long file's scan, done on a worker after frame 0 is shown. The images that
// share the partial content take the whole one when they are next asked (content()), and are
// told of it on the application's thread.
struct GifGrowth {
    std::mutex mutex;
    std::shared_ptr<const GifImage::Content> done;
    std::vector<GifImage*> images;
    std::atomic<bool> abandoned{false}; // every image went before the scan ended

    void add(GifImage* image)
    {
        const std::lock_guard lock(mutex);
        images.push_back(image);
    }
    void remove(GifImage* image)
    {
        const std::lock_guard lock(mutex);
        std::erase(images, image);
        if (images.empty() && !done)
            abandoned = true; // the rest of a slow file is not read for no one
    }
    // On the application's thread: every image still waiting hears that it changed. One taken
    // at a time, as a listener may delete others.
    void announce()
    {
        for (;;) {
            GifImage* image = nullptr;
            {
                const std::lock_guard lock(mutex);
                if (images.empty())
                    return;
                image = images.back();
                images.pop_back();
            }
            image->content(); // takes the whole content
            image->growth_.reset();
            image->changed();
        }
    }
};

GifImage::~GifImage()
{
    if (growth_)
        growth_->remove(this);
}

std::unique_ptr<GifImage> GifImage::load(const QString& path, QString* error, bool early)
{
    auto file = std::make_shared<QFile>();
    if (!platform::OpenForReading(*file, path)) { // by the name's own bytes
        if (error)
            *error = QStringLiteral("Cannot open the file");
        return nullptr;
    }
    auto scanner = std::make_shared<GifScanner>();
    scanner->file = file.get();
    scanner->keep = file->isSequential(); // a pipe is read once
    // The rest is scanned later only where someone will take it: a running application.
    early = early && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QString message;
    auto content = scanner->scan(message, early);
    auto image = fromScan(content, message, scanner->keep ? nullptr : file,
                          scanner->keep ? scanner->kept() : QByteArray(), error);
    if (!image || scanner->walked)
        return image;
    auto growth = std::make_shared<GifGrowth>();
    image->growth_ = growth;
    growth->add(image.get());
    std::shared_ptr<const Content> partial = image->content_;
    scanner->stop = &growth->abandoned;
    QThreadPool::globalInstance()->start([scanner, file, partial, growth] {
        auto whole = std::make_shared<Content>(*partial);
        scanner->walk(*whole, false);
        if (growth->abandoned)
            return;
        scanner->finish(*whole);
        if (scanner->keep)
            whole->data = scanner->kept();
        {
            const std::lock_guard lock(growth->mutex);
            growth->done = std::move(whole);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [growth] { growth->announce(); }, Qt::QueuedConnection);
    });
    return image;
}

std::unique_ptr<GifImage> GifImage::loadFromMemory(const QByteArray& data, QString* error)
{
    // A copy of its own: the caller's bytes may be borrowed (fromRawData).
    QByteArray bytes(data.constData(), data.size());
    GifScanner scanner;
    scanner.mem = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    scanner.memSize = bytes.size();
    QString message;
    auto content = scanner.scan(message);
    return fromScan(content, message, nullptr, std::move(bytes), error);
}

std::unique_ptr<GifImage> GifImage::fromScan(std::shared_ptr<Content> content, QString message,
                                             std::shared_ptr<QFile> file, QByteArray bytes, QString* error)
{
    if (content) {
        struct stat st {};
        if (file && ::fstat(file->handle(), &st) == 0) {
            content->fileSize = st.st_size;
            content->fileTimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        content->file = std::move(file);
        content->data = std::move(bytes);
        // Frame 0 is what shows first: decode it now, and refuse a file of which nothing shows.
        auto first = GifFrameDecoder::decode(*content, content->frames.front());
        if (!first->anyRow() && content->frames.size() == 1) {
            content = nullptr;
            message = QStringLiteral("The GIF file holds no picture");
        } else {
            content->first = std::move(first);
        }
    }
    if (!content) {
        if (error)
            *error = message;
        return nullptr;
    }
    return std::unique_ptr<GifImage>(new GifImage(std::move(content)));
}

void GifImage::takeWhole() const
{
    std::shared_ptr<const Content> whole;
    {
        const std::lock_guard lock(growth_->mutex);
        whole = growth_->done;
    }
    if (whole) {
        partial_ = std::move(content_); // what callers may still hold a reference into
        content_ = std::move(whole);
        whole_ = true;
    }
}

bool GifImage::scanning() const
{
    content();
    return growth_ && !whole_;
}

// ---- GifImage::Content


std::span<const std::uint8_t> GifImage::Content::bytes(std::int64_t offset, std::int64_t length,
                                                       std::vector<std::uint8_t>& held) const
{
    if (offset < 0 || length < 0)
        return {};
    if (!file) {
        const std::int64_t n = std::clamp<std::int64_t>(data.size() - offset, 0, length);
        return {reinterpret_cast<const std::uint8_t*>(data.constData()) + offset, static_cast<std::size_t>(n)};
    }
    // pread leaves the file's position alone, so frames may be read from any thread. A file
    // changed since the scan gives what it now holds (the decoder takes broken data), a file cut
    // since gives fewer bytes.
    held.resize(static_cast<std::size_t>(length));
    std::int64_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(file->handle(), held.data() + got, static_cast<std::size_t>(length - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    held.resize(static_cast<std::size_t>(got));
    return held;
}

namespace {

// A one-frame GIF of bitmap (8 bits, its palette), written in memory.
QByteArray gifOf(const codec::Bitmap& bitmap, int transparentIndex)
{
    QByteArray out;
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.bits != 8)
        return out;
    int err = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* bytes, int n) {
            static_cast<QByteArray*>(g->UserData)->append(reinterpret_cast<const char*>(bytes), n);
            return n;
        },
        &err);
    if (!gif)
        return {};
    int size = 2;
    while (size < int(bitmap.palette.size()) && size < 256)
        size *= 2;
    std::vector<GifColorType> colours(std::size_t(size), GifColorType{0, 0, 0});
    for (int i = 0; i < size && i < int(bitmap.palette.size()); ++i)
        colours[std::size_t(i)] = {GifByteType(qRed(bitmap.palette[std::size_t(i)])),
                                   GifByteType(qGreen(bitmap.palette[std::size_t(i)])),
                                   GifByteType(qBlue(bitmap.palette[std::size_t(i)]))};
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifSetGifVersion(gif, true);
    bool ok = map && EGifPutScreenDesc(gif, bitmap.width, bitmap.height, 8, 0, map) == GIF_OK;
    if (ok && transparentIndex >= 0) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType ext[4];
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, bitmap.width, bitmap.height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < bitmap.height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(bitmap.row(y)), bitmap.width) == GIF_OK;
    ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
    if (map)
        GifFreeMapObject(map);
    return ok ? out : QByteArray();
}

} // namespace

QByteArray GifImage::data() const
{
    const Content& c = content();
    if (!c.file)
        return c.data;
    struct stat st {};
    if (::fstat(c.file->handle(), &st) == 0 && st.st_size == c.fileSize &&
        std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == c.fileTimeNs) {
        std::vector<std::uint8_t> held;
        const auto bytes = c.bytes(0, c.fileSize, held);
        if (std::int64_t(bytes.size()) == c.fileSize)
            return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    return frameIndex_ >= 0 ? gifOf(currentFrameBitmap(), frame(frameIndex_).transparentIndex()) : QByteArray();
}

int GifImage::width() const { return frameIndex_ >= 0 ? content().screenWidth : 0; }
int GifImage::height() const { return frameIndex_ >= 0 ? content().screenHeight : 0; }

bool GifImage::transparent() const { return transparent_ && content().anyTransparent; }

void GifImage::setFrameIndex(int index)
{
    index = std::clamp(index, -1, frameCount() - 1);
    if (index == frameIndex_)
        return;
    frameIndex_ = index;
    if (index >= 0)
        ownPixels(); // decoded now, while it shows, and held for a copy or a save
    changed();
}

std::shared_ptr<const GifFramePixels> GifImage::ownPixels() const
{
    if (!own_ || ownIndex_ != frameIndex_) {
        own_ = decodePixels(frameIndex_);
        ownIndex_ = frameIndex_;
    }
    return own_;
}

std::shared_ptr<const GifFramePixels> GifImage::decodePixels(int i) const
{
    if (i == 0)
        return content().first;
    return GifFrameDecoder::decode(*content_, frame(i));
}

QRgb GifImage::canvasBackground(QRgb windowColor, bool* keyed) const
{
    if (keyed)
        *keyed = false;
    if (frameIndex_ >= 0) {
        if (auto key = frame(frameIndex_).transparentColor()) {
            if (keyed)
                *keyed = true;
            return *key | 0xFF000000u;
        }
    }
    if (transparent() && content().background)
        return *content().background | 0xFF000000u;
    return windowColor | 0xFF000000u;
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

int GifImage::framesDecodedHere() { return tlsFramesDecoded; }

std::shared_ptr<const AnimationSource> GifImage::frozen() const
{
    content();
    std::shared_ptr<GifImage> copy(new GifImage(content_));
    copy->frameIndex_ = frameIndex_;
    copy->transparent_ = transparent_;
    return copy;
}

std::unique_ptr<Graphic> GifImage::clone() const
{
    content();
    std::unique_ptr<GifImage> copy(new GifImage(content_));
    if (growth_ && !whole_) {
        copy->growth_ = growth_;
        growth_->add(copy.get());
    }
    copy->frameIndex_ = frameIndex_;
    copy->transparent_ = transparent_;
    copy->own_ = own_;
    copy->ownIndex_ = ownIndex_;
    return copy;
}

codec::Bitmap GifImage::currentFrameBitmap() const
{
    codec::Bitmap out;
    if (frameIndex_ < 0)
        return out;
    const GifFrame& f = frame(frameIndex_);
    const auto pixels = ownPixels();
    const int w = content().screenWidth;
    const int h = content().screenHeight;
    out.width = w;
    out.height = h;
    out.bits = 8;
    out.stride = (w + 3) & ~3;
    for (QRgb c : f.palette())
        out.palette.push_back(c | 0xFF000000u);
    const bool globalTable = !f.palette().isEmpty() && f.palette() == content().palette;
    std::uint8_t fill = 0;
    if (f.transparentIndex() >= 0)
        fill = static_cast<std::uint8_t>(f.transparentIndex());
    else if (globalTable && content().backgroundIndex >= 0)
        fill = static_cast<std::uint8_t>(content().backgroundIndex);
    out.pixels.assign(static_cast<std::size_t>(out.stride) * h, fill);
    int maxIndex = fill;
    const QRect clip = f.rect() & QRect(0, 0, w, h);
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        std::uint8_t* row = out.row(y);
        for (int x = clip.left(); x <= clip.right(); ++x) {
            const int i = pixels->pixelIndex(x - f.rect().left(), y - f.rect().top());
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
