// zorvex-sweep: every given file (folders are searched) through the viewer's loading, reading and
// saving path, each file in a child of its own. Prints one line per file that crashed, hung,
// tripped a sanitizer, used too much memory or gave a wrong result, then a summary of every kind
// of file (as the loader or the probe found it, else by its extension) and of all; exits 1 when
// there was any such file.
#include "imaging/Crde96.h"
#include "tests/sweep/Sweep.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <map>

int main(int argc, char** argv)
{
    sweep::Options options;
    options.tempRoot = QDir::temp().filePath(QStringLiteral("zorvex-sweep-%1").arg(QCoreApplication::applicationPid()));
    bool all = false;
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QLatin1String("--jobs") && hasValue)
            options.jobs = std::atoi(argv[++i]);
        else if (arg == QLatin1String("--timeout") && hasValue)
            options.timeoutSeconds = std::atoi(argv[++i]);
        else if (arg == QLatin1String("--mem") && hasValue)
            options.addressSpaceMiB = std::atol(argv[++i]);
        else if (arg == QLatin1String("--save-max-pixels") && hasValue)
            options.saveMaxPixels = std::atoll(argv[++i]);
        else if (arg == QLatin1String("--temp") && hasValue)
            options.tempRoot = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--all"))
            all = true;
        else if (arg == QLatin1String("--list") && hasValue) {
            QFile list(QString::fromLocal8Bit(argv[++i]));
            if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
                std::fprintf(stderr, "zorvex-sweep: cannot read %s\n", argv[i]);
                return 2;
            }
            for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                paths << line;
        } else if (arg.startsWith(QLatin1String("--"))) {
            std::fprintf(
                stderr,
                "usage: zorvex-sweep [--jobs N] [--timeout S] [--mem MiB] [--save-max-pixels N] [--temp DIR] [--all] "
                "[--list FILE] [FILE|FOLDER]...\n");
            return 2;
        } else
            paths << arg;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QStringList files = sweep::CollectFiles(paths);
    std::map<sweep::Verdict, int> counts;
    std::map<int, std::map<sweep::Verdict, int>> byKind;
    QElapsedTimer timer;
    timer.start();
    QTextStream out(stdout);
    sweep::RunSweep(files, options, argv[0], [&](const sweep::Outcome& outcome) {
        ++counts[outcome.verdict];
        ++byKind[outcome.kind][outcome.verdict];
        if (all || !sweep::Clean(outcome.verdict) || outcome.verdict == sweep::Verdict::Accepted)
            out << sweep::VerdictName(outcome.verdict) << '\t' << outcome.path << '\t' << outcome.detail << '\t'
                << QString::number(outcome.seconds, 'f', 2) << " s\t" << outcome.peakKiB / 1024 << " MiB" << Qt::endl;
    });
    QDir(options.tempRoot).removeRecursively();
    const auto verdicts = {sweep::Verdict::Loaded,    sweep::Verdict::Rejected, sweep::Verdict::Accepted,
                           sweep::Verdict::Fault,     sweep::Verdict::Crash,    sweep::Verdict::Timeout,
                           sweep::Verdict::Sanitizer, sweep::Verdict::Memory};
    for (const auto& [kind, kindCounts] : byKind) {
        const auto k = static_cast<imaging::ImageKind>(kind);
        out << "kind " << (k == imaging::ikNone ? QStringLiteral("other") : imaging::ExtensionOfKind(k)) << ':';
        for (auto verdict : verdicts)
            if (const auto it = kindCounts.find(verdict); it != kindCounts.end())
                out << ' ' << sweep::VerdictName(verdict) << ' ' << it->second;
        out << Qt::endl;
    }
    out << "swept " << files.size() << " files in " << QString::number(timer.elapsed() / 1000.0, 'f', 1) << " s:";
    int bad = 0;
    for (auto verdict : verdicts) {
        out << ' ' << sweep::VerdictName(verdict) << ' ' << counts[verdict];
        if (!sweep::Clean(verdict))
            bad += counts[verdict];
    }
    out << Qt::endl;
    return bad ? 1 : 0;
}
