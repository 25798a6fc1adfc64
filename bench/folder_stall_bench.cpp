// The longest stall of the main window's event loop while it lists a folder of 100,000 files,
// with the folder read on the window's thread and on a worker, in one run: a 1 ms timer records
// the longest gap between its ticks from the folder change until the list is complete. Also the
// time to the first rows and to the complete list; then once more with a subfolder among the
// files. Run by bench/folder_stall.sh.
#include "app/Main.h"
#include "browser/QuickFileList.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double stallMs = 0, firstRowsMs = 0, completeMs = 0;
};

Run listOnce(app::TMainForm& form, const QString& big, const QString& small)
{
    form.SetDirectory(small);
    form.fileList()->FinishRead();
    QCoreApplication::processEvents();
    Run r;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    bool started = false, done = false;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (started)
            r.stallMs = std::max(r.stallMs, (now - lastTick) / 1e6);
        lastTick = now;
        if (started && r.firstRowsMs == 0 && form.fileList()->ItemCount() > 0)
            r.firstRowsMs = now / 1e6;
        if (started && !form.fileList()->model()->isReading() && form.fileList()->ItemCount() > 0) {
            r.completeMs = now / 1e6;
            done = true;
        }
    });
    clock.start();
    probe.start();
    QTimer::singleShot(5, [&] {
        started = true;
        clock.restart();
        lastTick = 0;
        form.SetDirectory(big);
        if (form.fileList()->ItemCount() > 0 && r.firstRowsMs == 0)
            r.firstRowsMs = clock.nsecsElapsed() / 1e6;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir work(QDir::tempPath() + "/zorvex-stall.XXXXXX");
    QTemporaryDir config;
    const QString big = work.filePath("huge"), small = work.filePath("small");
    QDir().mkpath(big);
    QDir().mkpath(small);
    std::printf("making 100,000 files in %s ...\n", qPrintable(big));
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = QFile::encodeName(big + QString::asprintf("/p%06d.jpg", i));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    QFile(small + "/a.jpg").open(QIODevice::WriteOnly);

    const auto loc = platform::TSettingsLocation::Resolve(config.path(), QString());
    app::TMainForm form(loc, {QStringLiteral("zorvex"), small, QStringLiteral("/ds")});
    form.resize(1280, 900);
    form.show();
    app.processEvents();

    std::printf("%-38s %14s %14s %14s   (median of %d)\n", "folder read", "longest stall", "first rows", "complete",
                runs);
    // Then with a subfolder, which the folder list reads the folder for.
    for (const bool subfolder : {false, true}) {
        if (subfolder)
            QDir(big).mkdir("sub");
        for (const bool background : {false, true}) {
            form.fileList()->setReadInBackground(background);
            std::vector<double> stall, first, complete;
            for (int i = 0; i < runs; ++i) {
                const Run r = listOnce(form, big, small);
                stall.push_back(r.stallMs);
                first.push_back(r.firstRowsMs);
                complete.push_back(r.completeMs);
            }
            const QString what =
                QString(background ? "on a worker" : "on the window's thread") + (subfolder ? ", a subfolder" : "");
            std::printf("%-38s %11.1f ms %11.1f ms %11.1f ms\n", qPrintable(what), median(stall), median(first),
                        median(complete));
        }
    }
    return 0;
}
