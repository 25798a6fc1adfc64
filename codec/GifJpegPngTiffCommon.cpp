#include "codec/GifJpegPngTiffCommon.h"
#include "codec/Io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace codec::detail {

Status reduceDepth(Bitmap& bmp, int bits, bool dither)
{
    if (bits != 1 && bits != 4 && bits != 8)
        return kOk;
    if (bits >= bmp.bits)
        return kOk;
    Bitmap reduced;
    const Status status = ConvertDepth(bmp, bits, dither, reduced);
    if (status != kOk)
        return status;
    reduced.fullWidth = bmp.fullWidth;
    reduced.fullHeight = bmp.fullHeight;
    bmp = std::move(reduced);
    return kOk;
}

void setGrayPalette(Bitmap& bmp, int levels)
{
    bmp.palette.resize(levels);
    for (int i = 0; i < levels; ++i) {
        const std::uint32_t v = levels > 1 ? static_cast<std::uint32_t>(i * 255 / (levels - 1)) : 0;
        bmp.palette[i] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
}

Status orient(const Bitmap& src, int orientation, Bitmap& dst)
{
    if (orientation < 2 || orientation > 8 || (src.bits != 8 && src.bits != 24) || src.empty())
        return kBadArgument;
    const bool transpose = orientation >= 5;
    const int w = transpose ? src.height : src.width;
    const int h = transpose ? src.width : src.height;
    if (!dst.allocate(w, h, src.bits))
        return kOutOfMemory;
    dst.palette = src.palette;
    const int bpp = src.bits / 8;
    const int sw = src.width, sh = src.height;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = dst.row(y);
        for (int x = 0; x < w; ++x) {
            int sx = 0, sy = 0;
            switch (orientation) {
            case 2: sx = sw - 1 - x; sy = y; break;           // mirrored
            case 3: sx = sw - 1 - x; sy = sh - 1 - y; break;  // upside down
            case 4: sx = x; sy = sh - 1 - y; break;           // mirrored vertically
            case 5: sx = y; sy = x; break;                    // transposed
            case 6: sx = y; sy = sh - 1 - x; break;           // needs a clockwise turn
            case 7: sx = sw - 1 - y; sy = sh - 1 - x; break;  // transverse
            default: sx = sw - 1 - y; sy = x; break;          // 8: needs a counter-clockwise turn
            }
            const std::uint8_t* in = src.row(sy) + sx * bpp;
            for (int b = 0; b < bpp; ++b)
                out[x * bpp + b] = in[b];
        }
    }
    return kOk;
}

OutputFile::OutputFile(const char* target) : target_(target ? target : "")
{
    if (target_.empty())
        return;
    const auto slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + "." + base + ".zorvex-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = mkstemp(buffer.data());
    if (fd_ < 0)
        return;
    temp_ = buffer.data();
    struct stat st {};
    mode_t mode;
    if (stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode = 0666 & ~currentUmask();
    }
    fchmod(fd_, mode);
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
    else if (fd_ >= 0)
        close(fd_);
    if (!committed_ && !temp_.empty())
        unlink(temp_.c_str());
}

bool OutputFile::copyTarget()
{
    if (fd_ < 0)
        return false;
    const int in = open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buf[65536];
    bool good = true;
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(fd_, buf + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                good = false;
                break;
            }
            done += w;
        }
        if (!good)
            break;
    }
    close(in);
    return good && lseek(fd_, 0, SEEK_SET) == 0;
}

FILE* OutputFile::stream()
{
    if (!file_ && fd_ >= 0)
        file_ = fdopen(fd_, "wb");
    return file_;
}

Status OutputFile::commit()
{
    if (fd_ < 0)
        return kCannotCreate;
    bool good = true;
    if (file_) {
        good = std::fflush(file_) == 0 && !std::ferror(file_);
        good = fsync(fd_) == 0 && good;
        good = std::fclose(file_) == 0 && good;
        file_ = nullptr;
    } else {
        good = fsync(fd_) == 0;
        good = close(fd_) == 0 && good;
    }
    fd_ = -1;
    if (!good)
        return kWriteFailed;
    if (rename(temp_.c_str(), target_.c_str()) != 0)
        return kCannotCreate;
    committed_ = true;
    return kOk;
}

Status readWholeFile(const char* path, std::string& data, std::size_t limit)
{
    if (!path)
        return kCannotOpen;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kCannotOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kCannotOpen;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        close(fd);
        return kTooLarge;
    }
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    data.resize(done);
    return kOk;
}

} // namespace codec::detail
