// fileinfo(): asks each format's probe in turn. Formats with a firm signature come first; PCX
// has a weak one (a manufacturer byte) and TGA none at all, so they come last. Camera RAW files
// are TIFF inside, so their probe (which claims only what no plain TIFF holds) asks first; AVIF
// is HEIF inside and asks before HEIF.
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <utility>

namespace codec {

static Status fileinfoBody(const char* path, FileInfo& info)
{
    if (!path)
        return kBadArgument;
    if (!detail::openRead(path))
        return kCannotOpen;

    using Probe = Status (*)(const char*, FileInfo&);
    static constexpr Probe probes[] = {
        detail::probePng,  detail::probeGif,  detail::probeJpeg, detail::probeRaw, detail::probeTiff,
        detail::probeWebp, detail::probeAvif, detail::probeHeif, detail::probeJxl, detail::probeBmp,
        detail::probeEps,  detail::probePcd,  detail::probePcx,  detail::probeTga,
    };
    // A probe that finds its format with a broken header reports why; the others still get
    // their turn, so one probe's trouble with a short file cannot hide another format.
    Status firstProblem = kNotRecognized;
    for (Probe probe : probes) {
        FileInfo candidate;
        const Status status = probe(path, candidate);
        if (status == kOk) {
            info = std::move(candidate);
            return kOk;
        }
        if (firstProblem == kNotRecognized)
            firstProblem = status;
    }
    return firstProblem;
}

Status fileinfo(const char* path, FileInfo& info)
{
    return detail::guarded([&] { return fileinfoBody(path, info); });
}

} // namespace codec
