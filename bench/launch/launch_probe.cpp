// Starts a viewer and reports how long it takes until its picture is on the screen: the root
// window is read every 10 ms and the picture counts as shown once a block of the marker colour
// is visible. Prints "MS PEAK_KB" (the summed VmHWM of the viewer's process tree at that moment),
// then ends the viewer's process group.
//
//   launch_probe DISPLAY RRGGBB TIMEOUT_MS COMMAND [ARG...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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

// True when a square of at least 24x24 screen pixels (sampled every 4) has the marker colour.
bool markerShown(Display* display, Window root, int width, int height, unsigned rgb)
{
    XImage* image = XGetImage(display, root, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const int want[3] = {int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255};
    auto near = [&](int x, int y) {
        const unsigned long p = XGetPixel(image, x, y);
        const int got[3] = {int(p >> 16) & 255, int(p >> 8) & 255, int(p) & 255};
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 40)
                return false;
        return true;
    };
    constexpr int step = 4, side = 6;                  // 6 samples of 4 pixels
    std::vector<int> run(size_t(width / step + 1), 0); // marker samples straight above, per column
    bool found = false;
    for (int y = 0; y < height && !found; y += step) {
        int across = 0;
        for (int x = 0, c = 0; x < width; x += step, ++c) {
            run[size_t(c)] = near(x, y) ? run[size_t(c)] + 1 : 0;
            across = run[size_t(c)] >= side ? across + 1 : 0;
            if (across >= side) {
                found = true;
                break;
            }
        }
    }
    XDestroyImage(image);
    return found;
}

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
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    if (markerShown(display, root, width, height, rgb)) {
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
    while (true) {
        const auto now = Clock::now();
        const long ms = long(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count() / 1000);
        if (markerShown(display, root, width, height, rgb)) {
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
        std::this_thread::sleep_until(now + std::chrono::milliseconds(10));
    }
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
