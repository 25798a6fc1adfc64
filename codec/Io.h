#pragma once
// Inside the codec: bounded reads from a mapped file, and writes that change the target only
// once the whole new content exists, so a failed save never leaves half a file where a good one
// was.
#include "codec/Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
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
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void put16(std::uint8_t* p, unsigned v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}

// The process's umask, read without changing it: setting it to read it back would, for a
// moment, give files that other threads create (the command line converts in parallel) no
// protection at all.
mode_t currentUmask();

// kWriteFailed when errno says that a write found no room or failed on the device, otherwise
// `otherwise`: for libraries that report a failed write only as their own error.
Status writeFailureOr(Status otherwise);

// One output file for every writer. The old file is never overwritten before the whole new
// content exists. Usually the new content goes to a hidden temporary file beside the target that
// takes the old file's mode, owner and group, and commit() syncs it and renames it over the
// target. Where a rename would lose something (the folder takes no new file, the file has more
// than one name, or its owner and group cannot be given to a new file), the content is prepared
// in a private temporary file elsewhere (TMPDIR, /tmp, /var/tmp, else memory), and commit()
// reserves the new length in the target first, so a full disk refuses the save and leaves the old
// file as it was. A device or pipe is written directly. Symbolic links are followed, also to a
// file that does not exist yet. Destroyed without commit(), it removes what it made.
struct LiveSlot;

class OutputFile {
public:
    explicit OutputFile(const char* target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    // Why the output could not be made (ok() or stream() failed at the start): kWriteFailed when
    // the disk has no room for a new file, kCannotCreate otherwise.
    Status openFailure() const;
    // The name to write to, for libraries that open by name.
    const std::string& writePath() const { return path_; }
    // Starts the output with the target's current bytes (for appending), before any write;
    // false when that fails.
    bool copyTarget();
    // A buffered stream on the output; null when none can be made.
    FILE* stream();
    bool write(const void* data, std::size_t size);
    // kOk; kWriteFailed when a write, the reservation of the space or the flush to disk failed;
    // kCannotCreate when the output could not be made or could not take the target's place.
    Status commit();

private:
    enum class Mode { Replace, InPlace, Direct };
    bool openBeside(const struct stat* old);
    bool openInPlace();
    Status fillTarget();
    void discardTemp();
    void setTemp(std::string temp, LiveSlot* slot);

    std::string target_;
    std::string path_;             // where the content goes: the temporary file, or a device itself
    std::string temp_;             // the temporary file to remove; empty when there is none by name
    LiveSlot* tempSlot_ = nullptr; // temp_ where a signal handler can find it
    Mode mode_ = Mode::Replace;
    int fd_ = -1;       // the content
    int targetFd_ = -1; // in place: the target, opened for writing before any work
    FILE* file_ = nullptr;
    bool failed_ = false;
    int error_ = 0; // errno of making the output
};

} // namespace codec::detail
