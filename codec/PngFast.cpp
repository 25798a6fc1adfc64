#include "codec/PngFast.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace codec::detail {
namespace {

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void unfilterScalar(int filter, const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out, std::size_t from,
                    std::size_t bytes, int bpp)
{
    for (std::size_t i = from; i < bytes; ++i) {
        const int a = i >= std::size_t(bpp) ? out[i - bpp] : 0;
        const int c = i >= std::size_t(bpp) ? prior[i - bpp] : 0;
        const int b = prior[i];
        int predicted = 0;
        switch (filter) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) >> 1; break;
        case 4: predicted = paeth(a, b, c); break;
        default: break;
        }
        out[i] = static_cast<std::uint8_t>(raw[i] + predicted);
    }
}

#if defined(__SSE2__)
// Sub, Average and Paeth depend on the pixel to the left, so the pixels go one after another;
// the work within a pixel is done on all its samples at once. Pixels are moved as four bytes;
// for three-byte pixels the last one goes through the scalar loop so that nothing past the row
// is read or written.
__m128i load4(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

void store4(std::uint8_t* p, __m128i v)
{
    const std::int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

// The number of bytes the vector loop may cover: whole pixels, leaving a three-byte row's last.
std::size_t vectorBytes(std::size_t bytes, int bpp) { return bpp == 4 ? bytes : bytes >= 3 ? bytes - 3 : 0; }

void subSse(const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out, std::size_t bytes, int bpp)
{
    const std::size_t end = vectorBytes(bytes, bpp);
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i < end; i += bpp) {
        a = _mm_add_epi8(load4(raw + i), a);
        store4(out + i, a);
    }
    unfilterScalar(1, raw, prior, out, i, bytes, bpp);
}

void averageSse(const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out, std::size_t bytes, int bpp)
{
    const std::size_t end = vectorBytes(bytes, bpp);
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i < end; i += bpp) {
        const __m128i b = load4(prior + i);
        // (a + b) >> 1 per byte: the rounded-up average less the bit it rounded up by.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(load4(raw + i), mean);
        store4(out + i, a);
    }
    unfilterScalar(3, raw, prior, out, i, bytes, bpp);
}

// Each pixel waits on the one to its left: what depends only on the row above is worked out
// beside that chain, and the sum stays in 16-bit lanes so that no pack lies on it. SSE4.1 gives
// the absolute value and the blend in one instruction each; without it the scalar loop runs.
__attribute__((target("sse4.1"))) void paethSse41(const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out,
                                                  std::size_t bytes, int bpp)
{
    const std::size_t end = vectorBytes(bytes, bpp);
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;
    std::size_t i = 0;
    for (; i < end; i += bpp) {
        const __m128i b = _mm_cvtepu8_epi16(load4(prior + i));
        const __m128i x = _mm_cvtepu8_epi16(load4(raw + i));
        const __m128i p = _mm_sub_epi16(b, c), pa = _mm_abs_epi16(p);
        const __m128i q = _mm_sub_epi16(a, c);
        const __m128i pb = _mm_abs_epi16(q), pc = _mm_abs_epi16(_mm_add_epi16(p, q));
        const __m128i bc = _mm_blendv_epi8(b, c, _mm_cmplt_epi16(pc, pb));
        const __m128i predicted = _mm_blendv_epi8(a, bc, _mm_cmplt_epi16(_mm_min_epi16(pb, pc), pa));
        a = _mm_and_si128(_mm_add_epi16(x, predicted), low);
        store4(out + i, _mm_packus_epi16(a, a));
        c = b;
    }
    unfilterScalar(4, raw, prior, out, i, bytes, bpp);
}

bool haveSse41()
{
    static const bool have = [] {
        __builtin_cpu_init(); // this may run before libgcc's own start-up code has
        return __builtin_cpu_supports("sse4.1") != 0;
    }();
    return have;
}
#endif

} // namespace

bool unfilterPngRow(int filter, const std::uint8_t* raw, const std::uint8_t* prior, std::uint8_t* out,
                    std::size_t bytes, int bpp)
{
    switch (filter) {
    case 0: std::memcpy(out, raw, bytes); return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i) // vectorised by the compiler
            out[i] = static_cast<std::uint8_t>(raw[i] + prior[i]);
        return true;
    case 1:
    case 3:
    case 4:
#if defined(__SSE2__)
        if (bpp >= 3) {
            if (filter == 1)
                subSse(raw, prior, out, bytes, bpp);
            else if (filter == 3)
                averageSse(raw, prior, out, bytes, bpp);
            else if (haveSse41())
                paethSse41(raw, prior, out, bytes, bpp);
            else
                unfilterScalar(filter, raw, prior, out, 0, bytes, bpp);
            return true;
        }
#endif
        unfilterScalar(filter, raw, prior, out, 0, bytes, bpp);
        return true;
    default: return false;
    }
}

namespace {

constexpr std::uint32_t kIdat = 0x49444154; // "IDAT"

thread_local std::uint64_t fastReads = 0;
thread_local std::uint64_t fastRows = 0;

// Seek points found by the inflating thread, each completed by the unfiltering one with its
// row's filtered bytes before it and the row above.
struct PendingPoints {
    std::mutex mutex;
    std::vector<PngSeekPoint> points;
    std::atomic<std::size_t> count{0};
};

// The deflate stream of the IDAT chunks as libpng reads it: each chunk's CRC checked at its
// end, a chunk of another type before the stream's end taken as missing data.
class IdatStream {
public:
    IdatStream(std::FILE* f, std::uint32_t firstLength, std::uint64_t lengthLimit)
        : f_(f), left_(firstLength), limit_(lengthLimit), pos_(std::ftell(f))
    {
        static const std::uint8_t type[4] = {'I', 'D', 'A', 'T'};
        crc_ = crc32(0, type, 4);
    }
    ~IdatStream()
    {
        if (open_)
            inflateEnd(&z_);
    }

    bool start(bool checkAdler)
    {
        // Window bits 0: the window the stream's header declares, as libpng inflates.
        if (inflateInit2(&z_, 0) != Z_OK)
            return false;
        open_ = true;
#if ZLIB_VERNUM >= 0x1290
        if (!checkAdler)
            inflateValidate(&z_, 0);
#else
        (void)checkAdler;
#endif
        return true;
    }

    // Goes on from a point an earlier read of the same file left: its file read is made again,
    // so that the chunk's CRC is still checked at the chunk's end.
    Status resume(const PngSeekPoint& p, std::size_t rowBytes)
    {
        if (p.bufferBytes == 0 || p.bufferBytes > in_.size() || p.skip > p.bufferBytes || p.chunkLeft < p.bufferBytes ||
            p.window.size() > 32768 || p.bits < 0 || p.bits > 7)
            return kBadArgument;
        if (std::fseek(f_, p.bufferOffset, SEEK_SET) != 0 ||
            std::fread(in_.data(), 1, p.bufferBytes, f_) != p.bufferBytes)
            return kPngError;
        // Raw deflate: the stream's header is behind, and so is most of what its checksum covers.
        if (inflateInit2(&z_, -15) != Z_OK)
            return kOutOfMemory;
        open_ = true;
        if ((p.bits > 0 && inflatePrime(&z_, p.bits, p.lastByte >> (8 - p.bits)) != Z_OK) ||
            (!p.window.empty() &&
             inflateSetDictionary(&z_, p.window.data(), static_cast<uInt>(p.window.size())) != Z_OK))
            return kPngError;
        bufStart_ = p.bufferOffset;
        bufBytes_ = p.bufferBytes;
        crcAtBuf_ = p.crc;
        leftAtBuf_ = p.chunkLeft;
        crc_ = crc32(p.crc, in_.data(), p.bufferBytes);
        left_ = p.chunkLeft - p.bufferBytes;
        pos_ = p.bufferOffset + long(p.bufferBytes);
        z_.next_in = in_.data() + p.skip;
        z_.avail_in = p.bufferBytes - p.skip;
        outBase_ = std::uint64_t(p.row) * rowBytes + p.inRow;
        return kOk;
    }

    // Points are looked for from here on, the first at once.
    void recordPoints(PendingPoints* pending, std::uint64_t spacing, std::size_t rowBytes)
    {
        pending_ = pending;
        spacing_ = std::max<std::uint64_t>(spacing, 1);
        rowBytes_ = rowBytes;
        nextPoint_ = 0;
    }

    // Exactly n bytes of inflated data.
    Status read(std::uint8_t* out, std::size_t n)
    {
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0) {
            if (ended_)
                return kPngError; // the stream ended before the picture did
            if (const Status s = refill(); s != kOk)
                return s;
            // While points are wanted, inflate stops at each block's end, where one can be.
            const int ret = inflate(&z_, pending_ ? Z_BLOCK : Z_NO_FLUSH);
            if (ret == Z_STREAM_END)
                ended_ = true;
            else if (ret != Z_OK && ret != Z_BUF_ERROR)
                return kPngError;
            else if (ret == Z_BUF_ERROR && z_.avail_in > 0)
                return kPngError;
            if (pending_ && ret == Z_OK && (z_.data_type & 128) && !(z_.data_type & 64))
                maybeRecord();
        }
        return kOk;
    }

    // After the last row: the rest of the stream (its end and checksum), then the rest of the
    // chunk it ends in and that chunk's CRC. Bad data here is only warned of by libpng; a cut file
    // or a bad CRC fails.
    Status finish()
    {
        std::uint8_t sink[4096];
        while (!ended_) {
            if (const Status s = refill(); s != kOk)
                return s;
            z_.next_out = sink;
            z_.avail_out = sizeof sink;
            const int ret = inflate(&z_, Z_NO_FLUSH);
            if (ret == Z_STREAM_END)
                ended_ = true;
            else if (ret != Z_OK && !(ret == Z_BUF_ERROR && z_.avail_in == 0))
                break;
        }
        // What zlib left unread of the buffer belongs to the chunk already counted in the CRC.
        z_.avail_in = 0;
        while (left_ > 0) {
            const std::size_t n = std::min<std::size_t>(left_, in_.size());
            if (std::fread(in_.data(), 1, n, f_) != n)
                return kPngError;
            crc_ = crc32(crc_, in_.data(), static_cast<uInt>(n));
            left_ -= static_cast<std::uint32_t>(n);
        }
        return checkCrc();
    }

private:
    Status checkCrc()
    {
        std::uint8_t stored[4];
        if (std::fread(stored, 1, 4, f_) != 4 || be32(stored) != crc_)
            return kPngError;
        pos_ += 4;
        return kOk;
    }

    // More input for zlib when it has used all it had.
    Status refill()
    {
        if (z_.avail_in > 0)
            return kOk;
        while (left_ == 0) {
            if (const Status s = checkCrc(); s != kOk)
                return s;
            std::uint8_t head[8];
            if (std::fread(head, 1, 8, f_) != 8)
                return kPngError;
            pos_ += 8;
            const std::uint32_t length = be32(head);
            if (be32(head + 4) != kIdat || length > 0x7FFFFFFFu || length > limit_)
                return kPngError;
            left_ = length;
            crc_ = crc32(0, head + 4, 4);
        }
        const std::size_t n = std::min<std::size_t>(left_, in_.size());
        bufStart_ = pos_;
        bufBytes_ = static_cast<std::uint32_t>(n);
        crcAtBuf_ = crc_;
        leftAtBuf_ = left_;
        if (std::fread(in_.data(), 1, n, f_) != n)
            return kPngError;
        pos_ += long(n);
        crc_ = crc32(crc_, in_.data(), static_cast<uInt>(n));
        left_ -= static_cast<std::uint32_t>(n);
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(n);
        return kOk;
    }

    // At a block's end: a point when enough has been inflated since the last.
    void maybeRecord()
    {
        const std::uint64_t at = outBase_ + z_.total_out;
        const auto skip = static_cast<std::uint32_t>(z_.next_in - in_.data());
        const int bits = z_.data_type & 7;
        // The byte the point falls in must be at hand, in this file read.
        if (at < nextPoint_ || (bits > 0 && skip == 0) || bufBytes_ == 0)
            return;
        PngSeekPoint p;
        p.row = static_cast<int>(at / rowBytes_);
        p.inRow = static_cast<std::uint32_t>(at % rowBytes_);
        p.bufferOffset = bufStart_;
        p.bufferBytes = bufBytes_;
        p.skip = skip;
        p.chunkLeft = leftAtBuf_;
        p.crc = crcAtBuf_;
        p.bits = bits;
        p.lastByte = bits > 0 ? in_[skip - 1] : 0;
        p.window.resize(32768);
        uInt length = 0;
        if (inflateGetDictionary(&z_, p.window.data(), &length) != Z_OK)
            return;
        p.window.resize(length);
        nextPoint_ = at + spacing_;
        {
            const std::lock_guard lock(pending_->mutex);
            pending_->points.push_back(std::move(p));
        }
        pending_->count.fetch_add(1, std::memory_order_release);
    }

    std::FILE* f_;
    std::uint32_t left_; // bytes of the current chunk not yet read
    std::uint64_t limit_;
    long pos_; // the file offset of the next byte read
    std::uint32_t crc_ = 0;
    z_stream z_{};
    bool open_ = false;
    bool ended_ = false;
    std::vector<std::uint8_t> in_ = std::vector<std::uint8_t>(std::size_t(1) << 17);
    // The last file read, as a point records it.
    long bufStart_ = 0;
    std::uint32_t bufBytes_ = 0, crcAtBuf_ = 0, leftAtBuf_ = 0;
    std::uint64_t outBase_ = 0; // inflated bytes before the stream's own count began
    PendingPoints* pending_ = nullptr;
    std::uint64_t spacing_ = 0, nextPoint_ = 0;
    std::size_t rowBytes_ = 1;
};

// Filtered rows in blocks, from the inflating thread to the unfiltering one. A few blocks are in
// flight, so that neither waits on the other for long.
class BlockQueue {
public:
    static constexpr int kBlocks = 4;

    BlockQueue(std::size_t rowBytes, int rowsPerBlock) : rowsPerBlock_(rowsPerBlock)
    {
        for (auto& b : blocks_)
            b.assign(rowBytes * std::size_t(rowsPerBlock), 0);
    }
    int rowsPerBlock() const { return rowsPerBlock_; }

    // The producer's next block to fill, once there is room; null when the reader has stopped.
    std::uint8_t* free(int index)
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopped_ || index - consumed_ < kBlocks; });
        return stopped_ ? nullptr : blocks_[index % kBlocks].data();
    }
    void filled(int count)
    {
        {
            std::lock_guard lock(mutex_);
            produced_ = count;
        }
        ready_.notify_one();
    }
    void end(Status status)
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            status_ = status;
        }
        ready_.notify_one();
    }
    // The consumer's block `index`; null when the producer ended before it.
    const std::uint8_t* next(int index)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return ended_ || produced_ > index; });
        return produced_ > index ? blocks_[index % kBlocks].data() : nullptr;
    }
    void release(int count)
    {
        {
            std::lock_guard lock(mutex_);
            consumed_ = count;
        }
        room_.notify_one();
    }
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_one();
    }
    // The producer's last word, once it has ended.
    Status status()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return ended_; });
        return status_;
    }

private:
    int rowsPerBlock_;
    std::vector<std::uint8_t> blocks_[kBlocks];
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    int produced_ = 0, consumed_ = 0;
    bool ended_ = false, stopped_ = false;
    Status status_ = kOk;
};

} // namespace

std::optional<std::uint32_t> firstIdatLength(std::FILE* f)
{
    const long at = std::ftell(f);
    std::uint8_t head[8];
    if (at >= 8 && std::fseek(f, at - 8, SEEK_SET) == 0 && std::fread(head, 1, 8, f) == 8 && be32(head + 4) == kIdat &&
        be32(head) <= 0x7FFFFFFFu)
        return be32(head);
    std::fseek(f, at, SEEK_SET);
    return std::nullopt;
}

std::uint64_t pngFastReads() { return fastReads; }

std::uint64_t pngFastRows() { return fastRows; }

Status readPngRows(std::FILE* f, std::uint32_t firstLength, const PngRows& shape, PngRowSink& sink)
{
    const int first = shape.from ? shape.from->row : 0;
    if (shape.width <= 0 || shape.rows <= 0 || shape.rows > shape.height || first < 0 || first >= shape.rows)
        return kBadArgument;
    ++fastReads;
    const std::size_t bytes = std::size_t(shape.width) * std::size_t(shape.channels);
    const std::size_t rowBytes = bytes + 1; // the filter type first
    if (shape.from && (shape.from->inRow >= rowBytes || shape.from->partial.size() != shape.from->inRow ||
                       shape.from->prior.size() != (first > 0 ? bytes : 0)))
        return kBadArgument;
    // libpng's bound on one IDAT chunk: the whole filtered picture with deflate's overhead, or
    // the chunk allocation limit when that is larger.
    const std::uint64_t raw = std::uint64_t(rowBytes) * std::uint64_t(shape.height);
    const std::uint64_t limit = std::min<std::uint64_t>(
        0x7FFFFFFFu,
        std::max<std::uint64_t>(64u << 20, raw + 6 + 5 * (raw / std::min<std::size_t>(rowBytes, 32566) + 1)));
    IdatStream stream(f, firstLength, limit);
    if (shape.from) {
        if (const Status s = stream.resume(*shape.from, rowBytes); s != kOk)
            return s;
    } else if (!stream.start(shape.checkAdler)) {
        return kOutOfMemory;
    }
    PendingPoints pending;
    if (shape.points)
        stream.recordPoints(&pending, shape.pointSpacing, rowBytes);

    // Blocks of about 256 KB: large enough that the threads meet rarely, small enough to stay in
    // the cache between the two.
    const int perBlock = static_cast<int>(std::clamp<std::size_t>((std::size_t(256) << 10) / rowBytes, 1, 1024));
    BlockQueue queue(rowBytes, perBlock);
    const int rows = shape.rows - first;
    const int blocks = (rows + perBlock - 1) / perBlock;
    const std::vector<std::uint8_t> zero(bytes, 0);
    std::thread inflater([&] {
        for (int i = 0; i < blocks; ++i) {
            std::uint8_t* block = queue.free(i);
            if (!block)
                return queue.end(kOk);
            const int n = std::min(perBlock, rows - i * perBlock);
            // A read begun at a point has the start of its first row already.
            const std::size_t had = i == 0 && shape.from ? shape.from->inRow : 0;
            if (had > 0)
                std::memcpy(block, shape.from->partial.data(), had);
            if (const Status s = stream.read(block + had, rowBytes * std::size_t(n) - had); s != kOk)
                return queue.end(s);
            queue.filled(i + 1);
        }
        queue.end(shape.rows == shape.height ? stream.finish() : Status(kOk));
    });
    // The inflating thread is stopped and joined however this is left, a sink's exception too.
    struct Joiner {
        BlockQueue& queue;
        std::thread& thread;
        ~Joiner()
        {
            queue.stop();
            thread.join();
        }
    } joiner{queue, inflater};

    const std::uint8_t* prior = first > 0 ? shape.from->prior.data() : zero.data();
    std::size_t completed = 0; // of the pending points
    Status status = kOk;
    for (int i = 0; i < blocks && status == kOk; ++i) {
        const std::uint8_t* block = queue.next(i);
        if (!block) {
            status = queue.status();
            break;
        }
        const int n = std::min(perBlock, rows - i * perBlock);
        for (int k = 0; k < n; ++k) {
            const int y = first + i * perBlock + k;
            const std::uint8_t* filtered = block + rowBytes * std::size_t(k);
            // A point in this row was found with the row's block: it takes the row's bytes
            // before it and the row above, which the unfilter keeps until this row is done.
            if (shape.points && pending.count.load(std::memory_order_acquire) > completed) {
                const std::lock_guard lock(pending.mutex);
                for (; completed < pending.points.size() && pending.points[completed].row == y; ++completed) {
                    PngSeekPoint& p = pending.points[completed];
                    p.partial.assign(filtered, filtered + p.inRow);
                    if (y > 0)
                        p.prior.assign(prior, prior + bytes);
                    shape.points->push_back(std::move(p));
                }
            }
            std::uint8_t* out = sink.target(y);
            if (!unfilterPngRow(filtered[0], filtered + 1, prior, out, bytes, shape.channels)) {
                status = kPngError;
                break;
            }
            ++fastRows;
            if (status = sink.done(y, out); status != kOk)
                break;
            prior = out;
        }
        queue.release(i + 1);
    }
    if (status == kOk)
        status = queue.status();
    return status;
}

} // namespace codec::detail
