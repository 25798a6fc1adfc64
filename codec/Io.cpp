#include "codec/Io.h"
#include "codec/Decoders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace codec::detail {

MappedFile::MappedFile(const char* path)
{
    if (!path)
        return;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<std::size_t>(st.st_size);
        if (size_ == 0) {
            ok_ = true;
        } else {
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                ::madvise(p, size_, MADV_SEQUENTIAL);
                data_ = static_cast<const std::uint8_t*>(p);
                ok_ = mapped_ = true;
            }
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (mapped_)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

mode_t currentUmask()
{
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    return 022;
}

AtomicOutput::AtomicOutput(const char* path)
{
    if (!path || !*path)
        return;
    target_ = path;
    // Saving over a symbolic link updates the file it points to, not the link.
    struct stat link {};
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path, nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    temp_ = target_ + ".XXXXXX";
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        temp_.clear();
        // A folder we may not write to can still hold a file we may overwrite: write it in
        // place then, without the safety of the rename.
        if (::access(target_.c_str(), W_OK) == 0 && (file_ = std::fopen(target_.c_str(), "wb")))
            std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return;
    }
    // Keep the mode of a file we replace; a new file gets the usual mode under the umask.
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~currentUmask());
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        return;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

AtomicOutput::~AtomicOutput()
{
    if (file_) {
        std::fclose(file_);
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }
}

bool AtomicOutput::write(const void* data, std::size_t size)
{
    if (!file_ || failed_)
        return false;
    if (size && std::fwrite(data, 1, size, file_) != size)
        failed_ = true;
    return !failed_;
}

Status AtomicOutput::commit()
{
    if (!file_)
        return kCannotCreate;
    bool good = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    good = ::fsync(::fileno(file_)) == 0 && good;
    if (std::fclose(file_) != 0)
        good = false;
    file_ = nullptr;
    if (temp_.empty())
        return good ? kOk : kWriteFailed;
    if (!good || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        ::unlink(temp_.c_str());
        return kWriteFailed;
    }
    return kOk;
}

Status readWith(Decoder decode, const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    MappedFile file(path);
    if (!file.ok())
        return kCannotOpen;
    Bitmap bmp;
    Status s = decode(file.data(), file.size(), bmp, ctx);
    if (s == kOk)
        s = applyRequestedDepth(bits, dither, bmp);
    if (s == kOk)
        out = std::move(bmp);
    return s;
}

} // namespace codec::detail
