#pragma once
// A multi-threaded decode of a large baseline JPEG at a reduced size (1/8 to 7/8). libjpeg
// reads the header and chooses the scale; this decodes the one interleaved scan on several
// cores and gives the rows libjpeg would give. The entropy-coded data is split into byte ranges:
// with restart markers they fall on intervals, without them each thread starts on a guess and
// Huffman codes come back in step within a few blocks, so a thread carries on past its range
// until it meets a state the next thread passed through. Anything irregular (a bad code, data
// ending early, a marker out of place) makes decode() fail, and the caller decodes the file with
// libjpeg as before, so broken files read exactly as they always did.
#include "codec/Bitmap.h"
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include <jpeglib.h>

namespace codec::detail {

class ParallelJpeg {
public:
    ParallelJpeg();
    ~ParallelJpeg();
    ParallelJpeg(const ParallelJpeg&) = delete;
    ParallelJpeg& operator=(const ParallelJpeg&) = delete;

    // Whether the file whose header cinfo has read, with its output size computed for the scale
    // chosen, decodes here: sequential Huffman, 8-bit, gray or YCbCr turned to RGB, one scan of
    // every component, luma sampled 1x1, 2x1, 1x2 or 2x2 and chroma 1x1, at any scale from 1/8
    // to 7/8, at least 2 megapixels and a machine with more than one core.
    static bool eligible(j_decompress_ptr cinfo);

    enum class Result { Done, Failed, Cancelled };
    // Decodes the scan's entropy-coded data (the bytes from just after SOS to the end of the
    // file) into the picture's planes at the output size. Nothing is written anywhere else, so
    // on Failed the caller can start over with libjpeg.
    Result decode(j_decompress_ptr cinfo, const std::uint8_t* data, std::size_t size, const ReadContext* ctx);
    // Then the rows: pic holds output_width x output_height at 8 (gray) or 24 bits; rowsDone
    // gets the number of rows final so far, on the calling thread, as bands complete. False
    // when the read was cancelled meanwhile.
    bool output(Bitmap& pic, const std::function<void(int)>& rowsDone);

    // Decodes completed here since the program started, and a switch that leaves every file to
    // libjpeg: the tests see which path a file took and compare the two, the benchmark times both.
    static std::uint64_t completed();
    static void setEnabled(bool on);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The entropy-coded data of the file libjpeg reads through stdio (jpeg_stdio_src) after
// jpeg_read_header: the bytes from where the scan's data begins to the end of the file. Empty
// when the stream is not a plain file.
class ScanBytes {
public:
    ScanBytes(FILE* f, j_decompress_ptr cinfo);
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // Frees the bytes once decode() is done with them, before the picture takes their place.
    void release()
    {
        bytes_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
};

} // namespace codec::detail
