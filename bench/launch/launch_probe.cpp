// Starts a viewer and reports how long it takes until its picture is on the screen: the screen is
// read (through shared memory) each time the server reports that something was drawn on it, and
// the picture counts as shown once a block of the marker colour is visible. Waiting for the
// server's report costs the viewer nothing, and a read takes a fraction of a millisecond, where
// a plain read of the whole screen held the server up for some 11 ms of every 21 and saw a
// drawing 10 ms late on average. Without the damage extension the screen is read every 10 ms. Prints "MS PEAK_KB" (the summed VmHWM of the viewer's process tree at that moment),
// then ends the viewer's process group.
//
//   launch_probe DISPLAY RRGGBB TIMEOUT_MS COMMAND [ARG...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The processes whose parent chain reaches root (root included), by /proc.
std::vector<pid_t> processTree(pid_t root)
{
    std::map<pid_t, pid_t> parent;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
                parent[pid] = pid_t(ppid);
        }
        closedir(d);
    }
    std::vector<pid_t> tree;
    for (auto [pid, ppid] : parent) {
        for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
            if (p == root) {
                tree.push_back(pid);
                break;
            }
    }
    return tree;
}

long peakKb(pid_t root)
{
    long sum = 0;
    for (pid_t pid : processTree(root)) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                sum += std::atol(line.c_str() + 6);
    }
    return sum;
}

// The screen's pixels, read into shared memory when the server offers it.
class TScreenReader {
public:
    TScreenReader(Display* display, int width, int height) : display_(display), width_(width), height_(height)
    {
        const int screen = DefaultScreen(display);
        if (!XShmQueryExtension(display))
            return;
        image_ = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(DefaultDepth(display, screen)),
                                 ZPixmap, nullptr, &shm_, unsigned(width), unsigned(height));
        if (!image_)
            return;
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        if (shm_.shmid < 0) {
            XDestroyImage(image_);
            image_ = nullptr;
            return;
        }
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display, &shm_);
        XSync(display, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr); // gone once both sides detach
    }

    ~TScreenReader()
    {
        if (plain_)
            XDestroyImage(plain_);
        if (!image_)
            return;
        XShmDetach(display_, &shm_);
        XSync(display_, False);
        shmdt(shm_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
    }

    TScreenReader(const TScreenReader&) = delete;
    TScreenReader& operator=(const TScreenReader&) = delete;

    // The screen now; null when it cannot be read. Valid until the next call.
    const XImage* read()
    {
        const Window root = DefaultRootWindow(display_);
        if (image_)
            return XShmGetImage(display_, root, image_, 0, 0, AllPlanes) ? image_ : nullptr;
        if (plain_)
            XDestroyImage(plain_);
        plain_ = XGetImage(display_, root, 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
        return plain_;
    }

private:
    Display* display_;
    int width_, height_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr; // shared
    XImage* plain_ = nullptr; // copied over the connection, without shared memory
};

// True when a square of at least 24x24 screen pixels (sampled every 4) has the marker colour.
bool markerShown(const XImage* image, unsigned rgb)
{
    if (!image)
        return false;
    const int width = image->width, height = image->height;
    const int want[3] = {int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255};
    auto near = [&](int x, int y) {
        const unsigned long p = XGetPixel(const_cast<XImage*>(image), x, y);
        const int got[3] = {int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255};
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 40)
                return false;
        return true;
    };
    constexpr int step = 4, side = 6;                  // 6 samples of 4 pixels
    std::vector<int> run(size_t(width / step + 1), 0); // marker samples straight above, per column
    for (int y = 0; y < height; y += step) {
        int across = 0;
        for (int x = 0, c = 0; x < width; x += step, ++c) {
            run[size_t(c)] = near(x, y) ? run[size_t(c)] + 1 : 0;
            across = run[size_t(c)] >= side ? across + 1 : 0;
            if (across >= side)
                return true;
        }
    }
    return false;
}

// Reports drawing anywhere on the screen; without the extension it never reports.
class TDamageWatch {
public:
    explicit TDamageWatch(Display* display) : display_(display)
    {
        int error = 0;
        if (!XDamageQueryExtension(display, &event_, &error))
            return;
        damage_ = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
        XSync(display, False);
    }
    ~TDamageWatch()
    {
        if (damage_)
            XDamageDestroy(display_, damage_);
    }
    TDamageWatch(const TDamageWatch&) = delete;
    TDamageWatch& operator=(const TDamageWatch&) = delete;

    bool on() const { return damage_ != 0; }

    // Waits up to ms for something to be drawn; true when it was. The damage seen so far is
    // taken away first, so that what is drawn after the screen is read reports again.
    bool wait(int ms)
    {
        if (drained())
            return true;
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, ms);
        return drained();
    }

private:
    // True when a damage report had arrived; it is taken away.
    bool drained()
    {
        bool damaged = false;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_ + XDamageNotify)
                damaged = true;
        }
        if (damaged)
            XDamageSubtract(display_, damage_, None, None);
        return damaged;
    }

    Display* display_;
    int event_ = 0;
    Damage damage_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: launch_probe DISPLAY RRGGBB TIMEOUT_MS COMMAND [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (!display) {
        std::fprintf(stderr, "launch_probe: cannot open display %s\n", argv[1]);
        return 2;
    }
    const unsigned rgb = unsigned(std::strtoul(argv[2], nullptr, 16));
    const int timeoutMs = std::atoi(argv[3]);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    auto screen = std::make_unique<TScreenReader>(display, width, height);
    auto damage = std::make_unique<TDamageWatch>(display);
    if (markerShown(screen->read(), rgb)) {
        std::fprintf(stderr, "launch_probe: the marker is on screen before the start\n");
        return 2;
    }

    const auto start = Clock::now();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        // Zorvex's start-up trace counts from this moment (ZORVEX_TRACE_LAUNCH).
        const std::string t0 = std::to_string(double(boot.tv_sec) * 1000.0 + double(boot.tv_nsec) / 1e6);
        setenv("ZORVEX_LAUNCH_T0", t0.c_str(), 1);
        setenv("DISPLAY", argv[1], 1);
        execvp(argv[4], argv + 4);
        std::perror("launch_probe: exec");
        _exit(127);
    }
    setpgid(child, child);
    int result = 1;
    // With damage reports the screen is read when something was drawn, and every 100 ms
    // besides in case a drawing went unreported; without them, every 10 ms.
    const int pollMs = damage->on() ? 100 : 10;
    while (true) {
        const auto now = Clock::now();
        const long ms = long(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count() / 1000);
        if (markerShown(screen->read(), rgb)) {
            std::printf("%ld %ld\n", ms, peakKb(child));
            result = 0;
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "launch_probe: %s ended before its picture showed\n", argv[4]);
            return 1;
        }
        if (ms > timeoutMs) {
            std::fprintf(stderr, "launch_probe: no picture from %s after %d ms\n", argv[4], timeoutMs);
            break;
        }
        if (damage->on())
            damage->wait(pollMs);
        else
            std::this_thread::sleep_until(now + std::chrono::milliseconds(pollMs));
    }
    screen.reset();
    damage.reset();
    std::fflush(stdout);
    // LAUNCH_PROBE_LINGER_MS: the viewer keeps running that long after its picture showed, so
    // that the work it does after the first paint is seen too.
    if (const char* linger = std::getenv("LAUNCH_PROBE_LINGER_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
    kill(-child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            XCloseDisplay(display);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    return result;
}
