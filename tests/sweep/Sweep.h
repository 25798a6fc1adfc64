#pragma once
// Runs SweepFile over many files, each in a forked child of its own with a time limit and an
// address-space limit, so that a crash, a hang or a runaway allocation costs one file, not the
// sweep, and is reported with the file's name.
#include <QString>
#include <QStringList>

#include <functional>

namespace sweep {

enum class Verdict { Loaded, Rejected, Accepted, Fault, Crash, Timeout, Sanitizer, Memory };
const char* VerdictName(Verdict verdict);
// Loaded, Rejected and Accepted (a file marked corrupt that loaded, maybe in part) are no fault.
bool Clean(Verdict verdict);

struct Outcome {
    QString path;
    Verdict verdict = Verdict::Rejected;
    QString detail;   // the load error, the faults, the signal or the sanitizer's summary
    long peakKiB = 0; // the child's peak resident size
    int kind = 15;    // the ImageKind found for it (by its extension when the child gave none)
    double seconds = 0;
};

struct Options {
    int jobs = 4;
    int timeoutSeconds = 60;
    long addressSpaceMiB = 2048; // not applied under AddressSanitizer, which reserves far more
    // A peak above this plus what the picture's size justifies (without sanitizers) is Memory.
    long peakWarnMiB = 256;
    QString tempRoot; // scratch folder for saves and child logs; made if missing
    // Pictures above this many pixels are loaded and read but not saved (0: all are saved).
    long long saveMaxPixels = 0;
};

// True when this build runs under AddressSanitizer; the limits then come from ASAN_OPTIONS.
bool Sanitized();

// Sweeps every file; report is called once per file, in the order the children finish.
// argv0 is handed to each child's QApplication.
void RunSweep(const QStringList& files, const Options& options, const char* argv0,
              const std::function<void(const Outcome&)>& report);

// Every regular file under each path (files are taken as they are), sorted.
QStringList CollectFiles(const QStringList& paths);

} // namespace sweep
