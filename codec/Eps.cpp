// EPS through Ghostscript, run as its own program with an argument list (never a shell), -dSAFER,
// a time limit and a private temporary folder for its input and output. The size comes from
// "%%BoundingBox" at 72 dpi. Without Ghostscript, the TIFF preview of a DOS EPS binary file is
// shown instead, or the reader says that Ghostscript is needed.
#include "codec/EpsRender.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace codec {
namespace {

std::atomic<int> timeLimitMs{detail::kEpsDefaultTimeLimitMs};

// Headers and trailers larger than this are not EPS files a viewer should try to render.
constexpr std::size_t kMaxEpsBytes = std::size_t(256) << 20;

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct Eps {
    std::string data;          // the whole file
    std::size_t psOffset = 0;  // the PostScript section
    std::size_t psLength = 0;
    std::size_t tiffOffset = 0; // the TIFF preview of a DOS EPS binary file, 0 when none
    std::size_t tiffLength = 0;
    double llx = 0, lly = 0, urx = 0, ury = 0;
    int width = 0, height = 0;
};

// The four numbers after "%%BoundingBox:" at pos; false for "(atend)" or a malformed line.
// Anything but blanks after the fourth number makes it malformed: a damaged "2\xFF48" must not
// pass as 2, or the probe would give a size that the picture does not have.
bool parseBox(const std::string& text, std::size_t pos, Eps& eps)
{
    const char* p = text.c_str() + pos;
    double v[4];
    for (double& x : v) {
        char* end = nullptr;
        x = std::strtod(p, &end);
        if (end == p || !std::isfinite(x))
            return false;
        p = end;
    }
    p += std::strspn(p, " \t");
    if (*p != '\0' && *p != '\r' && *p != '\n')
        return false;
    eps.llx = v[0];
    eps.lly = v[1];
    eps.urx = v[2];
    eps.ury = v[3];
    return true;
}

Status parse(const char* path, Eps& eps)
{
    const Status read = detail::readWholeFile(path, eps.data, kMaxEpsBytes);
    if (read != kOk)
        return read;
    const auto* bytes = reinterpret_cast<const unsigned char*>(eps.data.data());
    eps.psOffset = 0;
    eps.psLength = eps.data.size();
    if (eps.data.size() >= 30 && le32(bytes) == 0xC6D3D0C5u) {
        eps.psOffset = le32(bytes + 4);
        eps.psLength = le32(bytes + 8);
        eps.tiffOffset = le32(bytes + 20);
        eps.tiffLength = le32(bytes + 24);
        if (eps.psOffset > eps.data.size() || eps.psLength > eps.data.size() - eps.psOffset)
            return kBadHeader;
        if (eps.tiffOffset > eps.data.size() || eps.tiffLength > eps.data.size() - eps.tiffOffset)
            eps.tiffOffset = eps.tiffLength = 0;
    }
    const std::string_view ps(eps.data.data() + eps.psOffset, eps.psLength);
    if (!ps.starts_with("%!PS"))
        return kNotRecognized;
    // The first box that has numbers: "(atend)" in the header points to the trailer, which
    // some writers leave outside the section that the binary header gives.
    bool found = false;
    for (const std::string& text : {std::string(ps), eps.data}) {
        for (std::size_t at = text.find("%%BoundingBox:"); at != std::string::npos && !found;
             at = text.find("%%BoundingBox:", at + 1))
            found = parseBox(text, at + 14, eps);
        if (found)
            break;
    }
    if (!found)
        return kBadHeader;
    const double w = std::ceil(eps.urx - eps.llx), h = std::ceil(eps.ury - eps.lly);
    if (!(w >= 1 && h >= 1))
        return kBadHeader;
    if (w > kMaxDimension || h > kMaxDimension || !Bitmap::sizeAllowed(int(w), int(h), 24))
        return kTooLarge;
    eps.width = int(w);
    eps.height = int(h);
    return kOk;
}

// A private folder (mode 0700) that is removed with what it holds.
class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorvex-eps-XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDir()
    {
        if (path_.empty())
            return;
        for (const char* name : {"in.eps", "out.png", "preview.tif"})
            unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool writeFile(const std::string& path, const char* data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool good = true;
    for (std::size_t done = 0; done < size && good;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        good = n > 0;
        done += good ? std::size_t(n) : 0;
    }
    return close(fd) == 0 && good;
}

long elapsedMs(const timespec& start)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Waits for the child up to the time limit; kills it when it runs over.
Status waitFor(pid_t pid, int& exitStatus)
{
    const int limit = timeLimitMs.load();
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    for (;;) {
        const pid_t done = waitpid(pid, &exitStatus, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            if (pidfd >= 0)
                close(pidfd);
            return kEpsRenderFailed;
        }
        const long left = limit - elapsedMs(start);
        if (left <= 0) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR) {
            }
            if (pidfd >= 0)
                close(pidfd);
            return kEpsTimeout;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min(left, 1000L)));
        } else {
            const timespec pause{0, 5'000'000}; // no pidfd on this kernel: look again shortly
            nanosleep(&pause, nullptr);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return kOk;
}

// The environment for gs: ours, with its temporary folder pointed at our private one. -dSAFER
// lets PostScript write into the temporary folder, and a file must not write into /tmp.
std::vector<std::string> childEnvironment(const std::string& privateDir)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("TMPDIR=") && !entry.starts_with("TEMP=") && !entry.starts_with("TMP="))
            env.emplace_back(entry);
    }
    for (const char* name : {"TMPDIR=", "TEMP=", "TMP="})
        env.push_back(name + privateDir);
    return env;
}

// Runs gs on input into output, the page cut to the bounding box; kNoGhostscript when it cannot
// be started.
Status render(const std::string& input, const std::string& output, const Eps& eps, const std::string& privateDir)
{
    // The page is the box itself, shifted to the origin; the numbers are ours, printed from the
    // parsed box, so nothing of the file reaches the command line.
    char size[64], offset[96];
    std::snprintf(size, sizeof size, "-g%dx%d", eps.width, eps.height);
    std::snprintf(offset, sizeof offset, "%.4f %.4f translate", -eps.llx, -eps.lly);
    const std::string outArg = "-sOutputFile=" + output;
    // An EPS file need not end its page; the showpage we add after it is at most a second page,
    // which -dLastPage=1 leaves unrendered.
    const char* argv[] = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dLastPage=1", "-dFIXEDMEDIA", size,
                          "-sDEVICE=pngalpha", "-r72", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                          outArg.c_str(), "-c", offset, "-f", input.c_str(), "-c", "showpage", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const std::vector<std::string> env = childEnvironment(privateDir);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return spawned == ENOENT || spawned == EACCES ? kNoGhostscript : kEpsRenderFailed;
    int exitStatus = 0;
    const Status waited = waitFor(pid, exitStatus);
    if (waited != kOk)
        return waited;
    if (WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 127)
        return kNoGhostscript;
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return kEpsRenderFailed;
    return kOk;
}

} // namespace

namespace detail {

void setEpsTimeLimitMs(int milliseconds)
{
    timeLimitMs = milliseconds > 0 ? milliseconds : kEpsDefaultTimeLimitMs;
}

Status probeEps(const char* path, FileInfo& info)
{
    Eps eps;
    const Status status = parse(path, eps);
    if (status != kOk)
        return status;
    info.name = "EPS";
    info.width = eps.width;
    info.height = eps.height;
    info.bits = 24;
    info.colors = 16777216;
    info.description = eps.tiffLength ? "Encapsulated PostScript, TIFF preview" : "Encapsulated PostScript";
    return kOk;
}

} // namespace detail

static Status readepsfileBody(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    Eps eps;
    Status status = parse(path, eps);
    if (status != kOk)
        return status;
    TempDir dir;
    if (!dir.ok())
        return kCannotCreate;
    // Ghostscript reads our own copy under a name of ours, so nothing in the user's file name
    // can be taken for an option.
    const std::string input = dir.file("in.eps"), output = dir.file("out.png");
    if (!writeFile(input, eps.data.data() + eps.psOffset, eps.psLength))
        return kCannotCreate;
    status = render(input, output, eps, dir.path());
    // Without Ghostscript, or when it cannot draw the file, a DOS EPS file's own preview is shown.
    if (status != kOk && eps.tiffLength > 0) {
        const std::string preview = dir.file("preview.tif");
        if (!writeFile(preview, eps.data.data() + eps.tiffOffset, eps.tiffLength))
            return kCannotCreate;
        return readtiffile(preview.c_str(), bits, dither, 0, out, ctx);
    }
    if (status != kOk)
        return status;
    Bitmap pic;
    status = readpngfile(output.c_str(), bits, dither, pic, ctx);
    if (status == kCannotOpen || status == kNotRecognized)
        return kEpsRenderFailed; // Ghostscript ended without drawing a page
    if (status != kOk)
        return status;
    out = std::move(pic);
    return kOk;
}

Status readepsfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::guarded([&] { return readepsfileBody(path, bits, dither, out, ctx); });
}

} // namespace codec
