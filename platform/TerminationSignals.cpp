#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_seen = 0;

constexpr int kMaxCleanups = 8;
std::atomic<TerminationCleanup> g_cleanups[kMaxCleanups];

void runCleanups()
{
    for (const auto& cleanup : g_cleanups)
        if (const TerminationCleanup f = cleanup.load())
            f();
}

void installHandler(void (*handler)(int), int flags)
{
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&sa.sa_mask, sig); // one cleanup at a time
    sa.sa_flags = flags;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

void endBySignal(int sig)
{
    runCleanups();
    std::signal(sig, SIG_DFL);
    std::raise(sig); // delivered when the handler returns: the program ends as the signal says
}

void onSignal(int sig)
{
    runCleanups();
    if (g_seen) { // the first request is not being answered: give up at once
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_seen = 1;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}

} // namespace

void HandleTerminationSignals(std::function<void()> callback)
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [callback = std::move(callback)] {
        char c;
        while (::read(g_pipe[0], &c, 1) > 0) {
        }
        callback();
    });
    installHandler(onSignal, SA_RESTART);
}

void AddTerminationCleanup(TerminationCleanup cleanup)
{
    for (auto& slot : g_cleanups) {
        TerminationCleanup expected = nullptr;
        if (slot.load() == cleanup || slot.compare_exchange_strong(expected, cleanup))
            return;
    }
}

void EndOnTerminationSignals() { installHandler(endBySignal, 0); }

} // namespace platform
