#include "app/Prefetch.h"

#include "codec/Region.h"

#include <QFileInfo>
#include <QThreadPool>

namespace app {

TDecoded DecodeNow(const TDecodeRequest& request, codec::ReadProgress* progress)
{
    TDecoded decoded;
    TDecoded* out = &decoded;
    out->request = request;
    const QFileInfo file(request.path);
    out->size = file.size();
    out->modified = file.lastModified();
    codec::ReadContext context;
    context.background = request.background;
    context.fitWidth = request.fitWidth;
    context.fitHeight = request.fitHeight;
    context.progress = progress;
    out->ok = imaging::ReadImage(request.path, out->bitmap, request.dither, request.page, out->readError, &context) &&
              imaging::QueryImageInfo(request.path, out->info);
    if (!out->ok && context.fitWidth <= 0 && request.standInWidth > 0 && request.standInHeight > 0 &&
        imaging::QueryImageInfo(request.path, out->info) &&
        codec::needsRegionReads(out->info.Width, out->info.Height)) {
        context.fitWidth = request.standInWidth;
        context.fitHeight = request.standInHeight;
        out->ok = imaging::ReadImage(request.path, out->bitmap, request.dither, request.page, out->readError, &context);
    }
    if (!out->ok)
        out->bitmap.clear();
    return decoded;
}

TDecodeAhead::~TDecodeAhead() { clear(); }

bool TDecodeAhead::Decodable(const QString& path)
{
    using namespace imaging;
    switch (KindFromExtension(QFileInfo(path).suffix())) {
    case ikGif:
    case ikIco:
    case ikWmf:
    case ikEmf:
    case ikCur:
    case ikAni:
    case ikSvg: return false;
    default: return true;
    }
}

void TDecodeAhead::request(const TDecodeRequest& request)
{
    if (holds(request) || request.path.isEmpty() || !Decodable(request.path))
        return;
    clear();
    auto promise = std::make_shared<std::promise<std::shared_ptr<TDecoded>>>();
    result_ = promise->get_future().share();
    held_ = request;
    pending_ = true;
    progress_ = std::make_shared<codec::ReadProgress>();
    QThreadPool::globalInstance()->start([promise, request, progress = progress_] {
        promise->set_value(std::make_shared<TDecoded>(DecodeNow(request, progress.get())));
    });
}

namespace {

// A decode is usable when it succeeded and the file has not been rewritten since.
std::optional<TDecoded> usable(const std::shared_ptr<TDecoded>& done)
{
    if (!done || !done->ok)
        return std::nullopt;
    const QFileInfo file(done->request.path);
    if (file.size() != done->size || file.lastModified() != done->modified)
        return std::nullopt; // rewritten since: decode what is there now
    return std::move(*done);
}

} // namespace

std::optional<TDecoded> TAheadDecode::get() const { return result.valid() ? usable(result.get()) : std::nullopt; }

TAheadDecode TDecodeAhead::detach(const TDecodeRequest& request)
{
    if (!holds(request))
        return {};
    TAheadDecode out{result_, progress_};
    pending_ = false;
    result_ = {};
    progress_.reset();
    return out;
}

std::optional<TDecoded> TDecodeAhead::take(const TDecodeRequest& request)
{
    if (!holds(request))
        return std::nullopt;
    std::shared_ptr<TDecoded> done = result_.get();
    pending_ = false;
    result_ = {};
    progress_.reset();
    return usable(done);
}

void TDecodeAhead::clear()
{
    // A running decode stops early; its result is dropped with the last reference.
    if (progress_)
        progress_->cancel.store(true);
    progress_.reset();
    pending_ = false;
    result_ = {};
}

} // namespace app
