// The EXIF thumbnail finder: any header bytes give a JPEG's bytes from inside them or nothing,
// without reading outside them.
#include "browser/ExifThumbnail.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly size bytes, so that ASan sees any read past the end.
    const QByteArray header(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray thumb = browser::ExifThumbnailIn(header);
    if (!thumb.isEmpty() && (thumb.size() > header.size() || uchar(thumb[0]) != 0xFF))
        std::abort();
    return 0;
}
