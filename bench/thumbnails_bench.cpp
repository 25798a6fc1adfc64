// Thumbnails of a folder: `make` fills a cold cache for every picture of the folder on the
// loader's workers and reports the time and the peak memory; `scroll` scrolls the file list's
// thumbnail view from top to bottom, repainting each step, and reports frames per second while
// the thumbnails are made or read behind it.
#include "browser/QuickFileList.h"
#include "browser/ThumbnailLoader.h"
#include "browser/ThumbnailView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>

#include <cstdio>
#include <sys/resource.h>

namespace {

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int make(const QString& folder, const QString& cacheRoot, int threads)
{
    QStringList paths;
    for (const QString& name : QDir(folder).entryList({"*.jpg", "*.png", "*.bmp", "*.tif"}, QDir::Files, QDir::Name))
        paths << QDir(folder).filePath(name);
    browser::TThumbnailLoader loader{platform::TThumbnailCache(cacheRoot)};
    if (threads > 0)
        loader.setThreadCount(threads);
    int done = 0, failed = 0;
    QEventLoop loop;
    auto count = [&] {
        if (++done == paths.size())
            loop.quit();
    };
    QObject::connect(&loader, &browser::TThumbnailLoader::thumbnailReady, &loop, count);
    QObject::connect(&loader, &browser::TThumbnailLoader::thumbnailFailed, &loop, [&] {
        ++failed;
        count();
    });
    QElapsedTimer t;
    t.start();
    loader.setWanted(paths, platform::ThumbnailSize::Normal);
    if (!paths.isEmpty())
        loop.exec();
    std::printf("files %lld\nfailed %d\ndecoded %d\nms %lld\npeak_rss_kb %ld\n", (long long)paths.size(), failed,
                loader.decodeCount(), (long long)t.elapsed(), peakKb());
    return 0;
}

int scroll(const QString& folder, int step)
{
    browser::TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setYieldDuringRead(false);
    list.setMask("*.*");
    list.setDirectory(folder);
    list.resize(1000, 800);
    list.setViewStyle(browser::vsThumbnail);
    list.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();
    browser::TThumbnailView* view = list.thumbnailView();
    QScrollBar* bar = view->verticalScrollBar();
    int frames = 0;
    qint64 worst = 0;
    QElapsedTimer t, frame;
    t.start();
    for (int v = 0; v <= bar->maximum(); v += step) {
        frame.start();
        bar->setValue(v);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        // The first frames lay out the whole grid once; the worst frame is taken after them.
        if (frames >= 3)
            worst = std::max(worst, frame.nsecsElapsed());
        ++frames;
    }
    const double secs = t.nsecsElapsed() / 1e9;
    std::printf("rows %d\nframes %d\nfps %.1f\nworst_frame_ms %.1f\nheld %d\npeak_rss_kb %ld\n", list.ItemCount(),
                frames, frames / secs, worst / 1e6, view->heldCount(), peakKb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 4 && a[1] == "make")
        return make(a[2], a[3], a.size() > 4 ? a[4].toInt() : 0);
    if (a.size() >= 3 && a[1] == "scroll")
        return scroll(a[2], a.size() > 3 ? a[3].toInt() : 40);
    std::fprintf(stderr, "usage: thumbnails_bench make FOLDER CACHE-ROOT [THREADS]\n"
                         "       thumbnails_bench scroll FOLDER [STEP-PIXELS]   (XDG_CACHE_HOME picks the cache)\n");
    return 2;
}
