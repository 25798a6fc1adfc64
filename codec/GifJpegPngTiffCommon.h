#pragma once
// Helpers shared by the GIF, JPEG, PNG, TIFF, EPS and Photo CD codecs: the depth step every reader
// ends with, and an output file that replaces its target only once it is complete.
#include "codec/Codec.h"

#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace codec::detail {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;
// A file opened for reading in binary mode; null when path is null or the file cannot be opened.
inline File openRead(const char* path) { return File(path ? std::fopen(path, "rb") : nullptr); }

// Runs a reader's or writer's body; an allocation that fails deep inside (a scratch buffer, a
// palette) becomes kOutOfMemory, since the codec never throws.
template <class Body>
Status guarded(Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::length_error&) {
        return kTooLarge;
    }
}

// Converts a decoded picture down to the requested depth (1, 4 or 8); 0, 24 or a depth at or
// above the picture's own keeps it as it is.
Status reduceDepth(Bitmap& bmp, int bits, bool dither);

// A palette of 2^bits grays from black to white.
void setGrayPalette(Bitmap& bmp, int levels);

// Turns an 8- or 24-bit picture by an EXIF/TIFF orientation (1 to 8) into dst; orientation 1
// or another depth is refused with kBadArgument (the caller keeps src then).
Status orient(const Bitmap& src, int orientation, Bitmap& dst);

// Writes go to a private temporary file beside the target, renamed over it by commit(), so a
// failed or interrupted write never destroys the file that was there. The new file gets the old
// file's permissions, or the usual 0666 less the umask.
class OutputFile {
public:
    explicit OutputFile(const char* target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary file's name (for libraries that open by name) and a stream on it.
    bool ok() const { return fd_ >= 0; }
    const std::string& tempPath() const { return temp_; }
    // Copies the current target into the temporary file (for appending); false when that fails.
    bool copyTarget();
    FILE* stream();
    // Closes the stream (when one was taken), flushes to disk and renames; kWriteFailed on error.
    Status commit();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    FILE* file_ = nullptr;
    bool committed_ = false;
};

// Reads a whole file into memory, refusing files beyond limit bytes.
Status readWholeFile(const char* path, std::string& data, std::size_t limit);

} // namespace codec::detail
