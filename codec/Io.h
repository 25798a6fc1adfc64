#pragma once
// Inside the codec: bounded reads from a mapped file, and writes that replace the target only
// when complete, so a failed save never leaves half a file where a good one was.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace codec::detail {

// A file's bytes, mapped read-only. Empty when the file cannot be opened.
class MappedFile {
public:
    explicit MappedFile(const char* path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return ok_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
    bool mapped_ = false;
};

// Little- and big-endian fields of a byte buffer; the caller checks the bounds first.
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put16(std::uint8_t* p, unsigned v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = (v >> 24) & 0xFF;
}

// The process's umask, read without changing it: setting it to read it back would, for a
// moment, give files that other threads create (the command line converts in parallel) no
// protection at all.
mode_t currentUmask();

// Writes go to a hidden temporary file beside the target, synced and renamed over it by
// commit(), so a failed or interrupted save never destroys the file that was there; destroyed
// without commit(), it removes the temporary file. A symbolic link is followed, so a save updates
// the file it points to. The new file keeps the replaced file's mode, or gets 0666 less the umask.
// Where no temporary file can be made beside a writable target, it writes the target in place.
class OutputFile {
public:
    explicit OutputFile(const char* target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    // The name to write to, for libraries that open by name: the temporary file's, or the
    // target's own when writing in place.
    const std::string& writePath() const { return temp_.empty() ? target_ : temp_; }
    // Starts the output with the target's current bytes (for appending), before any write;
    // false when that fails.
    bool copyTarget();
    // A buffered stream on the output; null when none can be made.
    FILE* stream();
    bool write(const void* data, std::size_t size);
    // kOk; kWriteFailed when a write or the flush to disk failed; kCannotCreate when the output
    // could not be made or could not take the target's place.
    Status commit();

private:
    void discardTemp();

    std::string target_;
    std::string temp_; // empty when writing in place
    int fd_ = -1;
    FILE* file_ = nullptr;
    bool failed_ = false;
    bool keepBytes_ = false; // in place: copyTarget() asked for the target's bytes to stay
};

} // namespace codec::detail
