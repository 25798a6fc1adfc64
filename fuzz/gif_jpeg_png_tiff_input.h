#pragma once
// The codec's readers take paths; the fuzz targets hand them each input through one in-memory
// file (memfd), reached as /proc/self/fd/N, so no input ever touches the disk.
#include "codec/Formats.h"
#include "codec/Region.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzinput {

inline const char* asFile(const std::uint8_t* data, std::size_t size)
{
    static int fd = memfd_create("zorvex-fuzz", MFD_CLOEXEC);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return nullptr;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return nullptr;
        done += static_cast<std::size_t>(n);
    }
    return path.c_str();
}

// A depth and dither flag from the input's last byte, so every reduction path gets inputs.
inline int depthOf(const std::uint8_t* data, std::size_t size)
{
    static const int depths[] = {24, 8, 4, 1, 0};
    return size ? depths[data[size - 1] % 5] : 24;
}

// One input through a format's probe and reader: with a background, a fitting box on odd sizes
// and a depth and dither flag taken from the bytes.
using Probe = codec::Status (*)(const char*, codec::FileInfo&);
using Reader = codec::Status (*)(const char*, int, bool, codec::Bitmap&, const codec::ReadContext*);

inline int probeAndRead(const std::uint8_t* data, std::size_t size, Probe probe, Reader reader)
{
    const char* path = asFile(data, size);
    if (!path)
        return 0;
    codec::FileInfo info;
    probe(path, info);
    codec::ReadContext ctx;
    ctx.background = 0xFF204060;
    if (size & 1) {
        ctx.fitWidth = 64;
        ctx.fitHeight = 48;
    }
    codec::Bitmap bmp;
    reader(path, depthOf(data, size), (size & 2) != 0, bmp, &ctx);
    // A part at full resolution, as the view of a picture too large to hold reads it, where the
    // bytes give one (for the formats that have region reads; others say so).
    if (size >= 8 && (size & 4)) {
        codec::Area area{data[size - 2] % 64, data[size - 3] % 64, 1 + data[size - 4] % 96, 1 + data[size - 5] % 96};
        codec::Bitmap part;
        codec::readregion(path, 0, area, part, &ctx);
    }
    return 0;
}

} // namespace fuzzinput
