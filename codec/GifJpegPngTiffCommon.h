#pragma once
// Helpers shared by the GIF, JPEG, PNG, TIFF, EPS and Photo CD codecs; through Io.h, Pixels.h
// and Guard.h also the output file every writer saves through, the depth steps of readers and
// writers and the guard every entry point runs in.
#include "codec/Codec.h"
#include "codec/Guard.h"
#include "codec/Io.h"
#include "codec/Pixels.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace codec::detail {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;
// A file opened for reading in binary mode; null when path is null or the file cannot be opened.
inline File openRead(const char* path) { return File(path ? std::fopen(path, "rb") : nullptr); }

// A file as it was when something learnt from it was kept: a write in place changes its size or
// modification time, a replacement its inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    static FileStamp of(const struct stat& st)
    {
        return {st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    bool operator==(const FileStamp&) const = default;
};

// A palette of 2^bits grays from black to white.
void setGrayPalette(Bitmap& bmp, int levels);
// A 24-bit picture of a gray source (its three channels alike) as 8 bits with the gray palette,
// as gray PNG and JPEG files are read; each pixel the mean of its channels.
Status grayFromRgb(const Bitmap& rgb, Bitmap& gray);

// Turns an 8- or 24-bit picture by an EXIF/TIFF orientation (1 to 8) into dst; orientation 1
// or another depth is refused with kBadArgument (the caller keeps src then).
Status orient(const Bitmap& src, int orientation, Bitmap& dst);

// A JPEG from a stream, stood upright by its own EXIF orientation, reduced for the fit box as
// the JPEG reader does; not yet at the requested depth.
Status decodeJpegStream(FILE* f, const ReadContext* ctx, Bitmap& out);

// Reads a whole file into memory, refusing files beyond limit bytes.
Status readWholeFile(const char* path, std::string& data, std::size_t limit);

} // namespace codec::detail
