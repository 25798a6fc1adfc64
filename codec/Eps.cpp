// EPS through Ghostscript, run as its own program with an argument list (never a shell), -dSAFER,
// a time limit and a private temporary folder for its input and output. The size comes from
// "%%BoundingBox" at 72 dpi. Without Ghostscript, the TIFF preview of a DOS EPS binary file is
// shown instead, or the reader says that Ghostscript is needed.
#include "codec/Container.h"
#include "codec/EpsRender.h"
#include "codec/LiveSlots.h"
#include "codec/Formats.h"
#include "codec/GifJpegPngTiffCommon.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/prctl.h>
#include <sys/resource.h>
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
    std::string data;         // the whole file
    std::size_t psOffset = 0; // the PostScript section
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

// Removes a folder and what it holds without following links. Only system calls, so that it can
// also run in a signal handler (endEpsRenders).
void removeTree(int parentFd, const char* name, int depth)
{
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        // Removing entries while reading them may skip some: read again until the folder is empty.
        bool removedAny = true;
        for (int pass = 0; removedAny && pass < 64; ++pass) {
            removedAny = false;
            lseek(fd, 0, SEEK_SET);
            for (ssize_t n; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < n;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    const char* e = entry->d_name;
                    if (e[0] == '.' && (e[1] == '\0' || (e[1] == '.' && e[2] == '\0')))
                        continue;
                    if (unlinkat(fd, e, 0) == 0)
                        removedAny = true;
                    else if (errno == EISDIR && depth < 8) {
                        removeTree(fd, e, depth + 1);
                        removedAny = true;
                    }
                }
            }
        }
        close(fd);
    }
    unlinkat(parentFd, name, AT_REMOVEDIR);
}

// The renders that are running, where a signal handler can find them: the process group of each
// gs and its private folder.
using detail::LiveSlot;
LiveSlot liveRenders[64];
std::atomic<bool> ending{false}; // the program is ending: no render starts any more

// A private folder (mode 0700), listed among the live renders while it exists, and removed with
// everything in it (Ghostscript's own temporary files too) however the render ends.
class TempDir {
public:
    TempDir()
    {
        // Only an absolute TMPDIR: a relative one would make Ghostscript's file names relative,
        // and a name that starts with '%' or '|' means a device or a pipe to it.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/zorvex-eps-XXXXXX";
        if (!detail::MakeListed(liveRenders, pattern, slot_, [](char* name) { return mkdtemp(name) != nullptr; }))
            return;
        path_ = pattern;
    }
    ~TempDir()
    {
        if (!path_.empty())
            removeTree(AT_FDCWD, path_.c_str(), 0);
        detail::ReleaseLiveSlot(slot_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool ok() const { return !path_.empty(); }
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    LiveSlot* slot() const { return slot_; }

    // The bytes the folder's files take on disk.
    std::uint64_t bytesUsed() const
    {
        std::uint64_t total = 0;
        if (DIR* dir = opendir(path_.c_str())) {
            while (const dirent* e = readdir(dir)) {
                struct stat st {};
                if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    total += std::uint64_t(st.st_blocks) * 512;
            }
            closedir(dir);
        }
        return total;
    }

private:
    std::string path_;
    LiveSlot* slot_ = nullptr;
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
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// What gs may take, from the picture's size. The pngalpha page is 4 bytes a pixel; Ghostscript
// bands a large page through files instead of holding it, so memory stays near its own needs
// (about 30 MB) and the files take what the page does.
struct Limits {
    rlim_t memory;             // address space
    rlim_t fileSize;           // any one file it writes
    std::uint64_t folderBytes; // all its files together, watched from here
    rlim_t cpuSeconds;
};

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

Limits limitsFor(const Eps& eps, int timeLimitMs)
{
    const std::uint64_t page = std::uint64_t(eps.width) * std::uint64_t(eps.height) * 4;
    Limits limits{};
    limits.memory = std::min<std::uint64_t>(256 * kMiB + 2 * page, 2048 * kMiB);
    limits.fileSize = std::min<std::uint64_t>(64 * kMiB + 2 * page, 3072 * kMiB);
    limits.folderBytes = 2 * std::uint64_t(limits.fileSize);
    // The wall-clock limit stops it first; this one holds when nobody is left to watch it.
    limits.cpuSeconds = rlim_t(timeLimitMs / 1000 + 2);
    return limits;
}

// The program's path along PATH, looked up before forking (the child may only make system calls).
// Empty PATH entries (the current folder) are left out.
std::string findProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty())
            continue;
        std::string candidate = std::string(dir) + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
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

void limitTo(int resource, rlim_t soft, rlim_t hard)
{
    rlimit current{};
    if (getrlimit(resource, &current) != 0)
        return;
    // Never above a limit we were given ourselves (a sandbox, the sweep's child).
    const rlimit wanted{std::min(soft, current.rlim_max), std::min(hard, current.rlim_max)};
    setrlimit(resource, &wanted);
}

// gs in its own process group, which every way out of the render kills, so that whatever it
// started goes with it.
class Ghostscript {
public:
    ~Ghostscript() { stop(); }

    // kNoGhostscript when there is no gs to start.
    Status start(const std::string& program, char* const argv[], char* const envp[], const Limits& limits,
                 LiveSlot* slot)
    {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0)
            return kEpsRenderFailed;
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0)
            runChild(program.c_str(), argv, envp, limits, parent, report[1]);
        close(report[1]);
        if (pid < 0) {
            close(report[0]);
            return kEpsRenderFailed;
        }
        setpgid(pid, pid); // also here, so that the group exists before anyone signals it
        pid_ = pid;
        slot_ = slot;
        if (slot_)
            slot_->group.store(pid);
        if (ending.load()) // the program began to end while we started it
            kill(-pid, SIGKILL);
        int childErrno = 0;
        ssize_t n;
        while ((n = read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
        }
        close(report[0]);
        if (n == sizeof childErrno) {
            stop();
            return childErrno == ENOENT || childErrno == EACCES ? kNoGhostscript : kEpsRenderFailed;
        }
        return kOk;
    }

    // Waits for gs to end, within the time and the folder's size; kEpsTimeout when it runs over.
    Status wait(int limitMs, const TempDir& dir, std::uint64_t folderBytes, const ReadContext* ctx)
    {
        timespec started{};
        clock_gettime(CLOCK_MONOTONIC, &started);
#ifdef SYS_pidfd_open
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#else
        const int pidfd = -1;
#endif
        Status result = kOk;
        for (;;) {
            // Ended, but not reaped: the zombie keeps the group's number ours until stop().
            siginfo_t info{};
            if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                if (info.si_pid == pid_)
                    break;
            } else if (errno != EINTR) {
                result = kEpsRenderFailed;
                break;
            }
            if (readCancelled(ctx)) {
                result = kCancelled; // stop() kills gs, the folder goes with dir
                break;
            }
            const long left = limitMs - elapsedMs(started);
            if (left <= 0) {
                result = kEpsTimeout;
                break;
            }
            if (dir.bytesUsed() > folderBytes) {
                result = kEpsRenderFailed;
                break;
            }
            // Wake now and then to measure the folder, or when gs ends.
            const int pause = static_cast<int>(std::min(left, 100L));
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                poll(&p, 1, pause);
            } else {
                const timespec wait{0, 5'000'000}; // no pidfd on this kernel: look again shortly
                nanosleep(&wait, nullptr);
            }
        }
        if (pidfd >= 0)
            close(pidfd);
        return result;
    }

    // Kills the whole group and reaps gs; its exit status after that.
    int stop() noexcept
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            if (slot_)
                slot_->group.store(0);
            while (waitpid(pid_, &exitStatus_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return exitStatus_;
    }

private:
    // Between fork and exec only system calls: another thread may have held a lock at the fork.
    [[noreturn]] static void runChild(const char* program, char* const argv[], char* const envp[], const Limits& limits,
                                      pid_t parent, int report)
    {
        setpgid(0, 0);
        // Killed with its parent, even by SIGKILL. This follows the thread that forked, which
        // waits for gs until it is reaped, so it never ends while the render is wanted.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) // the parent went before the line above took effect
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2)
                close(null);
        }
        limitTo(RLIMIT_AS, limits.memory, limits.memory);
        limitTo(RLIMIT_FSIZE, limits.fileSize, limits.fileSize);
        limitTo(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
        execve(program, argv, envp);
        const int error = errno;
        [[maybe_unused]] const ssize_t n = write(report, &error, sizeof error);
        _exit(127);
    }

    pid_t pid_ = -1;
    int exitStatus_ = 0;
    LiveSlot* slot_ = nullptr;
};

// gs reads its output file name as a page template: a '%' in our folder's name must stay itself.
std::string outputFileArgument(const std::string& output)
{
    std::string arg = "-sOutputFile=";
    for (const char c : output) {
        arg += c;
        if (c == '%')
            arg += '%';
    }
    return arg;
}

// The page in pixels and the resolution it is drawn at: the bounding box at 72 dpi, or, for a
// fit box smaller than that, at the resolution whose page just covers the box, so that
// Ghostscript draws no more pixels than the screen shows.
struct Page {
    int width = 0, height = 0;
    double dpi = 72;
};

Page pageFor(const Eps& eps, const ReadContext* ctx)
{
    Page page{eps.width, eps.height, 72};
    int w = 0, h = 0;
    if (detail::reducedSize(eps.width, eps.height, ctx, w, h)) {
        page = {w, h, 72 * std::max(double(ctx->fitWidth) / eps.width, double(ctx->fitHeight) / eps.height)};
    }
    return page;
}

// Runs gs on input into output, the page cut to the bounding box; kNoGhostscript when it cannot
// be started.
Status render(const std::string& input, const std::string& output, const Eps& eps, const Page& page, const TempDir& dir,
              const ReadContext* ctx)
{
    if (ending.load())
        return kEpsRenderFailed;
    const std::string program = findProgram("gs");
    if (program.empty())
        return kNoGhostscript;
    // The page is the box itself, shifted to the origin; the numbers are ours, printed from the
    // parsed box, so nothing of the file reaches the command line.
    char size[64], offset[96], resolution[64];
    std::snprintf(size, sizeof size, "-g%dx%d", page.width, page.height);
    std::snprintf(resolution, sizeof resolution, "-r%.6f", page.dpi);
    std::snprintf(offset, sizeof offset, "%.4f %.4f translate", -eps.llx, -eps.lly);
    const std::string outArg = outputFileArgument(output);
    // An EPS file need not end its page; the showpage we add after it is at most a second page,
    // which -dLastPage=1 leaves unrendered.
    const char* argv[] = {"gs",
                          "-q",
                          "-dSAFER",
                          "-dBATCH",
                          "-dNOPAUSE",
                          "-dLastPage=1",
                          "-dFIXEDMEDIA",
                          size,
                          "-sDEVICE=pngalpha",
                          resolution,
                          "-dTextAlphaBits=4",
                          "-dGraphicsAlphaBits=4",
                          outArg.c_str(),
                          "-c",
                          offset,
                          "-f",
                          input.c_str(),
                          "-c",
                          "showpage",
                          nullptr};
    const std::vector<std::string> env = childEnvironment(dir.path());
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int limitMs = timeLimitMs.load();
    const Limits limits = limitsFor(eps, limitMs);
    Ghostscript gs;
    const Status started = gs.start(program, const_cast<char* const*>(argv), envp.data(), limits, dir.slot());
    if (started != kOk)
        return started;
    const Status waited = gs.wait(limitMs, dir, limits.folderBytes, ctx);
    const int exitStatus = gs.stop();
    if (waited != kOk)
        return waited;
    if (WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 127)
        return kNoGhostscript;
    if (!WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return kEpsRenderFailed;
    return kOk;
}

// Files whose render ran out of time, so that reading one again (the window tries a failed file
// once more through its own load, a decode ahead may have tried it already) does not wait for
// the same end: a timeout is final while the file is unchanged and the limit is no longer.
struct TimedOut {
    detail::FileStamp file;
    int limitMs;
};
std::mutex timedOutLock;
std::vector<TimedOut> timedOut;
constexpr std::size_t kTimedOutRemembered = 32;

bool timedOutBefore(const struct stat& st, int limitMs)
{
    const detail::FileStamp file = detail::FileStamp::of(st);
    const std::lock_guard lock(timedOutLock);
    return std::any_of(timedOut.begin(), timedOut.end(),
                       [&](const TimedOut& t) { return t.file == file && limitMs <= t.limitMs; });
}

void rememberTimeout(const struct stat& st, int limitMs)
{
    const detail::FileStamp file = detail::FileStamp::of(st);
    const std::lock_guard lock(timedOutLock);
    std::erase_if(timedOut, [&](const TimedOut& t) { return t.file == file; });
    if (timedOut.size() >= kTimedOutRemembered)
        timedOut.erase(timedOut.begin());
    timedOut.push_back({file, limitMs});
}

// A render still running when the program exits normally (a worker thread) ends with it.
const bool endsAtExit = (std::atexit([] { endEpsRenders(); }), true);

} // namespace

void endEpsRenders() noexcept
{
    const int savedErrno = errno;
    ending.store(true);
    detail::EndLiveSlots(liveRenders, [](LiveSlot& slot) {
        if (const pid_t group = slot.group.load(); group > 0) {
            kill(-group, SIGKILL);
            // Until gs is gone, it may still create files in the folder.
            siginfo_t info{};
            while (waitid(P_PID, id_t(group), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
        }
        removeTree(AT_FDCWD, slot.path, 0);
    });
    errno = savedErrno;
}

namespace detail {

void setEpsTimeLimitMs(int milliseconds) { timeLimitMs = milliseconds > 0 ? milliseconds : kEpsDefaultTimeLimitMs; }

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
    struct stat file {};
    const bool known = stat(path, &file) == 0;
    const int limitMs = timeLimitMs.load();
    TempDir dir;
    if (!dir.ok())
        return kCannotCreate;
    // Ghostscript reads our own copy under a name of ours, so nothing in the user's file name
    // can be taken for an option.
    const std::string input = dir.file("in.eps"), output = dir.file("out.png");
    const Page page = pageFor(eps, ctx);
    if (known && timedOutBefore(file, limitMs)) {
        status = kEpsTimeout;
    } else {
        if (!writeFile(input, eps.data.data() + eps.psOffset, eps.psLength))
            return kCannotCreate;
        status = render(input, output, eps, page, dir, ctx);
        if (status == kEpsTimeout && known)
            rememberTimeout(file, limitMs);
    }
    if (status == kCancelled)
        return status;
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
    if (page.width != eps.width || page.height != eps.height) {
        pic.fullWidth = eps.width;
        pic.fullHeight = eps.height;
    }
    out = std::move(pic);
    return kOk;
}

Status readepsfile(const char* path, int bits, bool dither, Bitmap& out, const ReadContext* ctx)
{
    return detail::guarded([&] { return readepsfileBody(path, bits, dither, out, ctx); });
}

} // namespace codec
