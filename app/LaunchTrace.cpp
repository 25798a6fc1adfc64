#include "app/LaunchTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace app {

namespace {

// The moment the process began, on the boot-time clock, in milliseconds: the kernel keeps it
// in clock ticks, so the time spent loading and linking before main is counted too.
double processStartMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    // starttime is field 22; the fields after the name start at field 3.
    const char* p = line.c_str() + close + 2;
    for (int field = 3; field < 22 && p; ++field) {
        p = std::strchr(p, ' ');
        if (p)
            ++p;
    }
    if (!p)
        return -1;
    return double(std::strtoull(p, nullptr, 10)) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double bootMs()
{
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

struct TTrace {
    bool on = false;
    double start = 0;
    TTrace()
    {
        const char* v = std::getenv("ZORVEX_TRACE_LAUNCH");
        on = v && *v && std::strcmp(v, "0") != 0;
        // A launcher that knows when it forked gives that moment (ms on the boot-time clock),
        // finer than the kernel's clock ticks.
        const char* t0 = std::getenv("ZORVEX_LAUNCH_T0");
        if (on)
            start = t0 && *t0 ? std::strtod(t0, nullptr) : processStartMs();
    }
};

const TTrace& trace()
{
    static const TTrace t;
    return t;
}

} // namespace

bool LaunchTraceOn() { return trace().on; }

void TraceLaunch(const char* step)
{
    const TTrace& t = trace();
    if (!t.on)
        return;
    // Page faults are counted beside the time: on a virtual machine each costs ~10 us, and
    // mapping and linking the libraries is mostly faults.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "launch: %7.1f %6ld %s\n", bootMs() - t.start, usage.ru_minflt, step);
}

} // namespace app
