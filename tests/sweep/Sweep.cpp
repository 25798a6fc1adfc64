#include "tests/sweep/Sweep.h"

#include "imaging/Crde96.h"
#include "tests/sweep/SweepFile.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// Sanitizer reports end the child with a code of their own, told apart from a fault (3).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:allocator_may_return_null=0:max_allocation_size_mb=2048:exitcode=86";
}
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1:exitcode=86"; }

namespace sweep {

namespace {

constexpr int kExitFault = 3;
constexpr int kExitSanitizer = 86;
// The picture as 32-bit pixels, a copy for painting and one for each conversion of a save.
constexpr long kBytesPerPixel = 12;
using Clock = std::chrono::steady_clock;

struct Child {
    QString path;
    QString dir;
    Clock::time_point start;
    bool killed = false;
};

[[noreturn]] void RunChild(const QString& path, const QString& dir, const Options& options, const char* argv0)
{
    setpgid(0, 0); // a timeout kills Ghostscript with it
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (!Sanitized()) {
        const rlim_t bytes = static_cast<rlim_t>(options.addressSpaceMiB) << 20;
        const rlimit as{bytes, bytes};
        setrlimit(RLIMIT_AS, &as);
    }
    const int log =
        ::open(QFile::encodeName(dir + QStringLiteral("/log")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
    }
    int argc = 1;
    char* argv[] = {const_cast<char*>(argv0), nullptr};
    QApplication app(argc, argv);
    const FileResult result = SweepFile(path, dir, options.saveMaxPixels);
    QFile out(dir + QStringLiteral("/result"));
    if (out.open(QIODevice::WriteOnly)) {
        QTextStream text(&out);
        text << (result.acceptedCorrupt ? "accepted"
                 : result.loaded        ? "loaded"
                                        : "rejected")
             << '\n'
             << result.loadError << '\n'
             << result.pixels << '\n'
             << result.kind << '\n';
        for (const QString& fault : result.faults)
            text << fault << '\n';
    }
    out.close();
    std::fflush(nullptr);
    _exit(result.faults.isEmpty() ? 0 : kExitFault);
}

// The sanitizer's own summary line, or the log's last line.
QString LogSummary(const QString& dir)
{
    QFile file(dir + QStringLiteral("/log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString last;
    QString error;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("SUMMARY:")) ||
            (error.isEmpty() && line.contains(QLatin1String("runtime error"))))
            error = line;
        last = line;
    }
    return error.isEmpty() ? last : error;
}

Outcome Finish(const Child& child, int status, const rusage& usage, const Options& options)
{
    Outcome outcome;
    outcome.path = child.path;
    outcome.peakKiB = usage.ru_maxrss;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - child.start).count();
    QStringList lines;
    QFile result(child.dir + QStringLiteral("/result"));
    if (result.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(result.readAll()).split(QLatin1Char('\n'));
    if (child.killed) {
        outcome.verdict = Verdict::Timeout;
        outcome.detail = QStringLiteral("no result after %1 s").arg(options.timeoutSeconds);
    } else if (WIFSIGNALED(status)) {
        outcome.verdict = Verdict::Crash;
        outcome.detail = QStringLiteral("signal %1 (%2): %3")
                             .arg(WTERMSIG(status))
                             .arg(QString::fromUtf8(strsignal(WTERMSIG(status))), LogSummary(child.dir));
    } else if (WEXITSTATUS(status) == kExitSanitizer) {
        outcome.verdict = Verdict::Sanitizer;
        outcome.detail = LogSummary(child.dir);
    } else if (WEXITSTATUS(status) == kExitFault) {
        outcome.verdict = Verdict::Fault;
        outcome.detail = lines.mid(4).filter(QRegularExpression(QStringLiteral("."))).join(QStringLiteral("; "));
        if (lines.value(0) == QLatin1String("rejected"))
            outcome.detail += QStringLiteral(" [load: ") + lines.value(1) + QLatin1Char(']');
    } else if (WEXITSTATUS(status) != 0 || lines.isEmpty()) {
        outcome.verdict = Verdict::Crash;
        outcome.detail = QStringLiteral("exit %1: %2").arg(WEXITSTATUS(status)).arg(LogSummary(child.dir));
    } else {
        const QString word = lines.value(0);
        outcome.verdict = word == QLatin1String("loaded")     ? Verdict::Loaded
                          : word == QLatin1String("accepted") ? Verdict::Accepted
                                                              : Verdict::Rejected;
        outcome.detail = lines.value(1);
    }
    bool known = false;
    outcome.kind = lines.value(3).toInt(&known);
    if (!known || outcome.kind == imaging::ikNone)
        outcome.kind = imaging::KindFromExtension(QFileInfo(child.path).suffix());
    if (Clean(outcome.verdict) && !Sanitized() &&
        outcome.peakKiB / 1024 > options.peakWarnMiB + lines.value(2).toLongLong() * kBytesPerPixel / (1 << 20)) {
        outcome.verdict = Verdict::Memory;
        outcome.detail = QStringLiteral("peak %1 MiB").arg(outcome.peakKiB / 1024);
    }
    return outcome;
}

} // namespace

const char* VerdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Loaded: return "loaded";
    case Verdict::Rejected: return "rejected";
    case Verdict::Accepted: return "accepted";
    case Verdict::Fault: return "FAULT";
    case Verdict::Crash: return "CRASH";
    case Verdict::Timeout: return "TIMEOUT";
    case Verdict::Sanitizer: return "SANITIZER";
    case Verdict::Memory: return "MEMORY";
    }
    return "?";
}

bool Clean(Verdict verdict)
{
    return verdict == Verdict::Loaded || verdict == Verdict::Rejected || verdict == Verdict::Accepted;
}

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

void RunSweep(const QStringList& files, const Options& options, const char* argv0,
              const std::function<void(const Outcome&)>& report)
{
    QDir().mkpath(options.tempRoot);
    std::map<pid_t, Child> running;
    int next = 0;
    const auto reap = [&](pid_t pid, int status, const rusage& usage) {
        auto it = running.find(pid);
        if (it == running.end())
            return;
        report(Finish(it->second, status, usage, options));
        QDir(it->second.dir).removeRecursively();
        running.erase(it);
    };
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && static_cast<int>(running.size()) < std::max(1, options.jobs)) {
            Child child;
            child.path = files.at(next);
            child.dir = QDir(options.tempRoot).filePath(QStringLiteral("child-%1").arg(next));
            ++next;
            QDir(child.dir).removeRecursively();
            QDir().mkpath(child.dir);
            child.start = Clock::now();
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0)
                RunChild(child.path, child.dir, options, argv0);
            if (pid < 0) {
                Outcome failed{child.path, Verdict::Crash, QStringLiteral("fork failed"), 0, 0};
                report(failed);
                continue;
            }
            setpgid(pid, pid);
            running.emplace(pid, child);
        }
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(-1, &status, WNOHANG, &usage);
        if (done > 0) {
            reap(done, status, usage);
            continue;
        }
        const auto now = Clock::now();
        for (auto& [pid, child] : running) {
            if (!child.killed && now - child.start > std::chrono::seconds(options.timeoutSeconds)) {
                child.killed = true;
                kill(-pid, SIGKILL);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QStringList CollectFiles(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << path;
        }
    }
    files.sort();
    return files;
}

} // namespace sweep
