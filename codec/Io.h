#pragma once
#include <sys/types.h>
// Inside the codec: bounded reads from a mapped file, and writes that replace the target only
// when complete, so a failed save never leaves half a file where a good one was.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// Writes to a temporary file beside the target and renames it over the target on commit().
// Destroyed without commit(), it removes the temporary file and leaves the target untouched.
// Where no temporary file can be made beside a writable target, it writes the target itself.
class AtomicOutput {
public:
    explicit AtomicOutput(const char* path);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    bool ok() const { return file_ != nullptr && !failed_; }
    bool write(const void* data, std::size_t size);
    // kOk, or kWriteFailed / kCannotCreate.
    Status commit();

private:
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

} // namespace codec::detail
