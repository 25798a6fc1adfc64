// The EXIF fields reader: any bytes, taken as a whole file or as a TIFF block, give fields or
// nothing, without reading outside them.
#include "codec/ExifFields.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly size bytes, so that ASan sees any read past the end.
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size ? size : 1]);
    std::copy(data, data + size, bytes.get());
    const std::uint8_t* block = nullptr;
    std::size_t blockSize = 0;
    codec::ExifFields fields;
    if (codec::FindExifBlock(bytes.get(), size, block, blockSize))
        codec::ParseExifTiff(block, blockSize, fields);
    codec::ExifFields direct;
    codec::ParseExifTiff(bytes.get(), size, direct);
    return 0;
}
