#include "codec/Io.h"

#include "codec/LiveSlots.h"
#include "codec/Decoders.h"
#include "codec/Guard.h"
#include "codec/Pixels.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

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

Status writeFailureOr(Status otherwise)
{
    if (errno == ENOSPC || errno == EDQUOT || errno == EIO || errno == EFBIG)
        return kWriteFailed;
    return otherwise;
}

namespace {

// Follows symbolic links to the name they lead to, which need not exist: a save through a link
// whose file is missing makes that file, rather than a plain file in the link's place. False for
// a chain that does not end (the kernel's own limit of 40 links).
bool followLinks(std::string& path)
{
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char to[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), to, sizeof to);
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof to)) {
            errno = n <= 0 ? errno : ENAMETOOLONG;
            return false;
        }
        std::string next(to, static_cast<std::size_t>(n));
        if (next[0] != '/') {
            const auto slash = path.rfind('/');
            next.insert(0, slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
        }
        path = std::move(next);
    }
    errno = ELOOP;
    return false;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool noRoom(int error) { return error == ENOSPC || error == EDQUOT; }

bool writeAll(int fd, const char* data, std::size_t size, off_t at = -1)
{
    while (size) {
        const ssize_t w = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        size -= static_cast<std::size_t>(w);
        if (at >= 0)
            at += w;
    }
    return true;
}

} // namespace

OutputFile::OutputFile(const char* target) : target_(target ? target : "")
{
    if (target_.empty()) {
        error_ = ENOENT;
        return;
    }
    if (!followLinks(target_)) {
        error_ = errno;
        return;
    }
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    const bool regular = exists && S_ISREG(st.st_mode);
    if (exists && !regular && !S_ISDIR(st.st_mode)) {
        // A device or a pipe takes the bytes as they come; a rename would put a plain file in
        // its place.
        mode_ = Mode::Direct;
        path_ = target_;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        error_ = fd_ < 0 ? errno : 0;
        return;
    }
    // Every name of a file with several must see the new picture: only writing in place does
    // that. A file we may not write is replaced as any other, and its other names keep the old one.
    if (regular && st.st_nlink > 1 && openInPlace())
        return;
    if (openBeside(regular ? &st : nullptr))
        return;
    // A folder we may not write to can still hold a file we may overwrite.
    if (regular)
        openInPlace();
}

// The temporary files of the saves under way, where a signal handler can find them: a program
// ended by SIGTERM, SIGINT or SIGHUP in the middle of a save leaves no hidden file behind.
namespace {
LiveSlot liveTemps[256];

// A temporary file made from the template, listed as it is made; -1 when none could be made.
// More saves at once than slots: the file goes on unlisted.
int makeTemp(std::string& temp, LiveSlot*& slot)
{
    int fd = -1;
    MakeListed(liveTemps, temp, slot, [&](char* name) {
        fd = ::mkostemp(name, O_CLOEXEC);
        return fd >= 0;
    });
    return fd;
}
} // namespace

void OutputFile::setTemp(std::string temp, LiveSlot* slot)
{
    path_ = temp_ = std::move(temp);
    tempSlot_ = slot;
}

bool OutputFile::openBeside(const struct stat* old)
{
    // Hidden, so that a folder listing never shows a half-written file.
    const auto slash = target_.rfind('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string temp = target_.substr(0, target_.size() - base.size()) + "." + base + ".zorvex-XXXXXX";
    LiveSlot* slot = nullptr;
    const int fd = makeTemp(temp, slot);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    if (old) {
        struct stat made {};
        ::fstat(fd, &made);
        if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Only root may give a file away. Written in place, the file keeps its owner and group.
            if (openInPlace()) {
                ::close(fd);
                ::unlink(temp.c_str());
                ReleaseLiveSlot(slot);
                return true;
            }
            // Where we may not write it, the new file is ours, in its group if we are in it.
            if (made.st_gid != old->st_gid && ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
                // not in the group: the new file has ours
            }
        }
        // After fchown, which clears the set-id bits.
        ::fchmod(fd, old->st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~currentUmask());
    }
    mode_ = Mode::Replace;
    fd_ = fd;
    setTemp(std::move(temp), slot);
    error_ = 0;
    return true;
}

bool OutputFile::openInPlace()
{
    // Opened now, so that a file we may not write fails the save before any work.
    const int target = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (target < 0) {
        error_ = errno;
        return false;
    }
    // The content waits in a private file elsewhere until it is complete.
    const char* env = std::getenv("TMPDIR");
    for (const char* folder : {env, "/tmp", "/var/tmp"}) {
        if (!folder || !*folder)
            continue;
        std::string temp = std::string(folder) + "/.zorvex-save-XXXXXX";
        LiveSlot* slot = nullptr;
        if (const int fd = makeTemp(temp, slot); fd >= 0) {
            fd_ = fd;
            setTemp(std::move(temp), slot);
            break;
        }
    }
    if (fd_ < 0) {
        // No temporary folder takes a file: the content waits in memory, under a name that
        // libraries opening by name can use.
        fd_ = ::memfd_create("zorvex-save", MFD_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            ::close(target);
            return false;
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    mode_ = Mode::InPlace;
    targetFd_ = target;
    error_ = 0;
    return true;
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
    else if (fd_ >= 0)
        ::close(fd_);
    if (targetFd_ >= 0)
        ::close(targetFd_);
    discardTemp();
}

void OutputFile::discardTemp()
{
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
    ReleaseLiveSlot(std::exchange(tempSlot_, nullptr));
}

Status OutputFile::openFailure() const { return noRoom(error_) ? kWriteFailed : kCannotCreate; }

bool OutputFile::copyTarget()
{
    if (!ok() || file_ || mode_ == Mode::Direct)
        return false;
    const int in = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::vector<char> buf(1 << 16);
    bool good = true;
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        if (!writeAll(fd_, buf.data(), static_cast<std::size_t>(n))) {
            good = false;
            break;
        }
    }
    ::close(in);
    return good && ::lseek(fd_, 0, SEEK_SET) == 0;
}

FILE* OutputFile::stream()
{
    if (file_ || fd_ < 0)
        return file_;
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

// The new content, complete in the temporary file, goes into the target: the space for all of it
// is reserved first, so that the old bytes change only once nothing can run out. posix_fallocate
// reserves where the file system can; where it cannot, the C library reserves by writing the
// missing blocks, so copy-on-write file systems are the one place a later write may still fail.
Status OutputFile::fillTarget()
{
    struct stat made {
    }, old{};
    if (::fstat(fd_, &made) != 0 || ::fstat(targetFd_, &old) != 0)
        return kWriteFailed;
    const off_t length = made.st_size;
    if (length > 0) {
        if (::posix_fallocate(targetFd_, 0, length) != 0) {
            // A reservation that stopped part-way may have lengthened the file; the old length
            // goes back.
            struct stat now {};
            if (::fstat(targetFd_, &now) == 0 && now.st_size != old.st_size && ::ftruncate(targetFd_, old.st_size) != 0)
                return kWriteFailed;
            return kWriteFailed;
        }
    }
    std::vector<char> buf(1 << 20);
    for (off_t at = 0; at < length;) {
        const ssize_t n = ::pread(fd_, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !writeAll(targetFd_, buf.data(), static_cast<std::size_t>(n), at))
            return kWriteFailed;
        at += n;
    }
    if (::ftruncate(targetFd_, length) != 0 || ::fsync(targetFd_) != 0)
        return kWriteFailed;
    return kOk;
}

Status OutputFile::commit()
{
    if (fd_ < 0) {
        discardTemp();
        return openFailure();
    }
    bool good = !failed_;
    if (file_)
        good = std::fflush(file_) == 0 && !std::ferror(file_) && good;
    // The temporary file beside the target is synced before it takes the target's name; a device
    // or pipe cannot be synced, and the content kept for an in-place write is synced where it lands.
    if (mode_ == Mode::Replace)
        good = ::fsync(fd_) == 0 && good;
    Status status = good ? kOk : kWriteFailed;
    if (status == kOk && mode_ == Mode::InPlace)
        status = fillTarget();
    good = (file_ ? std::fclose(file_) : ::close(fd_)) == 0;
    file_ = nullptr;
    fd_ = -1;
    if (targetFd_ >= 0)
        good = ::close(targetFd_) == 0 && good;
    targetFd_ = -1;
    if (status == kOk && !good && mode_ != Mode::InPlace)
        status = kWriteFailed;
    if (status != kOk || mode_ != Mode::Replace) {
        discardTemp();
        return status;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        discardTemp();
        return noRoom(err) ? kWriteFailed : kCannotCreate;
    }
    temp_.clear();
    ReleaseLiveSlot(std::exchange(tempSlot_, nullptr));
    // The new name lasts a crash only once the folder is synced; not every file system syncs one.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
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

namespace codec {

void removeSaveTemporaries() noexcept
{
    detail::EndLiveSlots(detail::liveTemps, [](detail::LiveSlot& slot) { ::unlink(slot.path); });
}

} // namespace codec
