#include "codec/Io.h"
#include "codec/Decoders.h"
#include "codec/Guard.h"
#include "codec/Pixels.h"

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

OutputFile::OutputFile(const char* target) : target_(target ? target : "")
{
    if (target_.empty())
        return;
    // Saving over a symbolic link updates the file it points to, not the link.
    struct stat link {};
    if (::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(target_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    // Hidden, so that a folder listing never shows a half-written file.
    const auto slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temp_ = dir + "." + base + ".zorvex-XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temp_.clear();
        // A folder we may not write to can still hold a file we may overwrite: write it in
        // place then, without the safety of the rename.
        if (::access(target_.c_str(), W_OK) == 0)
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        return;
    }
    // Keep the mode of a file we replace; a new file gets the usual mode under the umask.
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd_, st.st_mode & 07777);
    else
        ::fchmod(fd_, 0666 & ~currentUmask());
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
    else if (fd_ >= 0)
        ::close(fd_);
    discardTemp();
}

void OutputFile::discardTemp()
{
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

bool OutputFile::copyTarget()
{
    if (!ok() || file_)
        return false;
    if (temp_.empty()) {
        // Writing in place: the target's bytes are already there.
        keepBytes_ = true;
        return true;
    }
    const int in = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buf[65536];
    bool good = true;
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        for (ssize_t done = 0; good && done < n;) {
            const ssize_t w = ::write(fd_, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                good = false;
            else
                done += w;
        }
        if (!good)
            break;
    }
    ::close(in);
    return good && ::lseek(fd_, 0, SEEK_SET) == 0;
}

FILE* OutputFile::stream()
{
    if (file_ || fd_ < 0)
        return file_;
    // Writing in place replaces the old bytes, unless they were asked for; only a regular file
    // can be cut short (a device takes the bytes as they come).
    struct stat st {};
    if (temp_.empty() && !keepBytes_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0)
        failed_ = true;
    file_ = ::fdopen(fd_, "wb");
    if (file_)
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    else
        failed_ = true;
    return file_;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    FILE* f = ok() ? stream() : nullptr;
    if (!f || failed_)
        return false;
    if (size && std::fwrite(data, 1, size, f) != size)
        failed_ = true;
    return !failed_;
}

Status OutputFile::commit()
{
    if (fd_ < 0) {
        discardTemp();
        return kCannotCreate;
    }
    bool good = !failed_;
    if (file_)
        good = std::fflush(file_) == 0 && !std::ferror(file_) && good;
    good = ::fsync(fd_) == 0 && good;
    good = (file_ ? std::fclose(file_) : ::close(fd_)) == 0 && good;
    file_ = nullptr;
    fd_ = -1;
    if (!good) {
        discardTemp();
        return kWriteFailed;
    }
    if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
        discardTemp();
        return kCannotCreate;
    }
    temp_.clear();
    return kOk;
}

Status readWith(Decoder decode, const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return guarded([&]() -> Status {
        MappedFile file(path);
        if (!file.ok())
            return kCannotOpen;
        Bitmap bmp;
        const Status s = decode(file.data(), file.size(), bmp, ctx);
        return s == kOk ? deliver(bmp, bits, dither, out) : s;
    });
}

} // namespace codec::detail
