#pragma once
// Decodes the file that is likely to be shown next on a worker thread, so that stepping through
// a folder does not wait for the decoder. It holds one file; the window takes it when that file
// is opened and it has not changed on disk since, and otherwise decodes as usual.
#include "codec/Bitmap.h"
#include "imaging/Crde96.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace app {

struct TDecodeRequest {
    QString path;
    int page = 0;
    bool dither = true;
    int fitWidth = 0; // a reduced decode covering this box when both are > 0
    int fitHeight = 0;
    std::uint32_t background = 0xFFFFFFFF; // alpha is composed onto the panel's colour
    // Without a fit box: the box a picture too large to hold is reduced to instead of failing
    // (the view then reads the parts it shows); 0 for a read that must give every pixel.
    int standInWidth = 0;
    int standInHeight = 0;
    bool operator==(const TDecodeRequest&) const = default;
};

struct TDecoded {
    TDecodeRequest request;
    qint64 size = -1; // the file as it was when it was read
    QDateTime modified;
    bool ok = false;
    QString readError; // the reader's reason when the read itself failed
    codec::Bitmap bitmap;
    imaging::TImageInfo info;
};

// Decodes now, on the calling thread; progress (may be null) can cancel it and counts its rows.
TDecoded DecodeNow(const TDecodeRequest& request, codec::ReadProgress* progress = nullptr);

// A decode ahead handed to a load that waits for it on a worker thread.
struct TAheadDecode {
    std::shared_future<std::shared_ptr<TDecoded>> result;
    std::shared_ptr<codec::ReadProgress> progress;
    bool valid() const { return result.valid(); }
    bool ready() const { return valid() && result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // The decode when it succeeded and the file is as it was read; waits for it.
    std::optional<TDecoded> get() const;
};

class TDecodeAhead {
public:
    TDecodeAhead() = default;
    ~TDecodeAhead();
    TDecodeAhead(const TDecodeAhead&) = delete;
    TDecodeAhead& operator=(const TDecodeAhead&) = delete;
    // Hands a decode over (the one started before the window existed); the source holds none.
    TDecodeAhead(TDecodeAhead&& other) noexcept { *this = std::move(other); }
    TDecodeAhead& operator=(TDecodeAhead&& other) noexcept
    {
        if (this != &other) {
            held_ = std::move(other.held_);
            pending_ = std::exchange(other.pending_, false);
            result_ = std::move(other.result_);
            other.result_ = {};
            progress_ = std::move(other.progress_);
        }
        return *this;
    }

    // True for the files that go through the codec reader (not GIF, icons, metafiles, cursors).
    static bool Decodable(const QString& path);

    // Starts decoding unless the same request is already held or running.
    void request(const TDecodeRequest& request);
    // The held decode of exactly this request, waiting for it when it is still running; empty
    // when another file is held, the decode failed, or the file changed since it was read.
    std::optional<TDecoded> take(const TDecodeRequest& request);
    // The held decode of exactly this request, running or not, for a worker to wait on; the
    // decode ahead then holds nothing. Invalid when another file is held.
    TAheadDecode detach(const TDecodeRequest& request);
    // Drops the held decode; one still running is cancelled.
    void clear();

    bool holds(const TDecodeRequest& request) const { return pending_ && held_ == request; }
    // The held decode stands for request from now on: the caller knows that what differs
    // makes no difference to its pixels (a JPEG's background colour).
    void relabel(const TDecodeRequest& request)
    {
        if (pending_)
            held_ = request;
    }
    // The held decode has finished.
    bool ready() const { return pending_ && result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

private:
    TDecodeRequest held_;
    bool pending_ = false;
    std::shared_future<std::shared_ptr<TDecoded>> result_;
    std::shared_ptr<codec::ReadProgress> progress_;
};

} // namespace app
