// Cost of a long GIF animation: 200 frames of 800x600 at their own delays in a shown panel.
//   gif_play_bench SECONDS DELAY_CS opaque|transparent|layered   CPU share of one core while playing,
//                                                         ticks reached against ticks asked
//   gif_play_bench write PATH [DELAY_CS [FRAMES [layered|plain [WxH [marker]]]]]  writes the animation
//       (800x600 unless WxH) and exits;
//       layered frames leave a transparent band and keep what is under it, so every frame
//       depends on all before it and a step back must start from a checkpoint
//   gif_play_bench play PATH SECONDS                     plays any animation the viewer reads
//       (GIF, WebP, JPEG XL) and prints the same CPU share and ticks
//   gif_play_bench first PATH                            opens PATH as the viewer does (file
//       read, probe, first paint) and prints the time until the first frame is on screen and
//       the peak resident memory then and after one pass through every frame
#include "imaging/AnimatedImage.h"
#include "imaging/CrPanel.h"
#include "imaging/Pipeline.h"
#include "imaging/GifImage.h"
#include "imaging/GifPanel.h"
#include "imaging/ImageFileInfo.h"
#include "imaging/Crde96.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gif_lib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Frames of moving bands, each the full screen, each its own picture. With transparent, index 0
// is transparent and covers every fourth band, so the panel's colour shows through and every
// frame is laid on it (the costlier path).
// With marker, index 255 is magenta (ff00ff), used by no band, and fills a block in the middle
// of every frame: the launch benchmark's sign that a frame is on screen.
bool writeAnimation(const QString& path, int w, int h, int frames, int delayCs, bool transparent, bool layered = false,
                    bool marker = false)
{
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[static_cast<std::size_t>(i)] = GifColorType{
            static_cast<GifByteType>(i), static_cast<GifByteType>((i * 7) & 255), static_cast<GifByteType>(255 - i)};
    if (marker)
        colors[255] = GifColorType{255, 0, 255};
    const int side = std::max(32, std::min(w, h) / 6);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &err);
    if (!gif)
        return false;
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<std::size_t>(w));
    for (int f = 0; ok && f < frames; ++f) {
        GraphicsControlBlock gcb{transparent && !layered ? DISPOSE_BACKGROUND : DISPOSAL_UNSPECIFIED, false, delayCs,
                                 transparent ? 0 : NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y) {
            for (int x = 0; x < w; ++x)
                row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(((x + f * 4) / 16 + y / 16) * 9 & 255);
            if (transparent)
                for (int x = 0; x < w; ++x)
                    if (((x + f * 4) / 16) % 4 == 0)
                        row[static_cast<std::size_t>(x)] = 0;
            if (marker) {
                for (GifPixelType& p : row)
                    p = std::min<GifPixelType>(p, 254);
                if (std::abs(y - h / 2) < side / 2)
                    std::fill_n(row.begin() + (w - side) / 2, side, GifPixelType(255));
            }
            ok = EGifPutLine(gif, row.data(), w) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

// CPU seconds of the calling thread alone: the window's, where ticks and paints run.
double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Times the first paint of the panel: the filter runs the paint itself, then notes the clock.
class FirstPaint : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    qint64 ms = -1;
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || ms >= 0)
            return false;
        static_cast<QWidget*>(obj)->removeEventFilter(this);
        obj->event(e); // QObject::event is public and dispatches to the paint
        ms = clock->elapsed();
        QTimer::singleShot(0, qApp, &QApplication::quit);
        return true;
    }
};

int firstFrame(QApplication& app, const QString& path)
{
    const long before = peakKb();
    imaging::InitCodec(QStringLiteral("gif_play_bench"));
    imaging::TCrImagePanel panel;
    panel.resize(820, 620);
    panel.show();
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    FirstPaint first;
    first.clock = &clock;
    panel.installEventFilter(&first);
    clock.start();
    imaging::TImageFileInfo info;
    try {
        panel.LoadImageFile(path, info);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const qint64 loaded = clock.elapsed();
    app.exec();
    const long atFirst = peakKb();
    // One pass through every frame, as playing does.
    const int frames = panel.AnimationPicture() ? panel.AnimationPicture()->frameCount() : 1;
    QElapsedTimer pass;
    pass.start();
    for (int i = 1; i < frames; ++i) {
        panel.SetFrameIndex(i);
        (void)panel.grab(); // a real paint of the frame
    }
    const qint64 passMs = pass.elapsed();
    const long afterPass = peakKb();
    // Stepping back one frame at a time from the end: the slowest and the mean step.
    qint64 backMs = 0, backTotal = 0;
    for (int i = frames - 2; i >= 0; --i) {
        QElapsedTimer back;
        back.start();
        panel.SetFrameIndex(i);
        (void)panel.grab();
        backMs = std::max(backMs, back.elapsed());
        backTotal += back.elapsed();
    }
    const long afterBack = peakKb();
    QElapsedTimer alone;
    alone.start();
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const qint64 readMs = alone.elapsed();
    QElapsedTimer part;
    part.start();
    const QByteArray copy(bytes.constData(), bytes.size()); // what loadFromMemory copies first
    const qint64 copyUs = part.nsecsElapsed() / 1000;
    part.restart();
    auto image = imaging::GifImage::loadFromMemory(bytes); // copy, scan, frame 0
    const qint64 aloneMs = part.elapsed();
    const bool scanned = image != nullptr;
    // One frame's decode stands for frame 0's, to tell the scan's own share.
    part.restart();
    if (image && image->frameCount() > 1)
        (void)image->decodePixels(1);
    const qint64 frameUs = part.nsecsElapsed() / 1000;
    std::printf("gif_play first: %s, %d frames, platform %s\n", qPrintable(path), frames,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  loaded %lld ms, first frame on screen %lld ms\n", static_cast<long long>(loaded),
                static_cast<long long>(first.ms));
    std::printf("  peak memory: %ld MB at start, %ld MB at the first frame, %ld MB after a pass (%lld ms)\n",
                before / 1024, atFirst / 1024, afterPass / 1024, static_cast<long long>(passMs));
    std::printf("  the image alone: file read %lld ms, then copy, scan and frame 0 %lld ms%s\n",
                static_cast<long long>(readMs), static_cast<long long>(aloneMs), scanned ? "" : ", failed");
    std::printf("  of that: copy %.1f ms, one frame's decode %.1f ms, so the scan %.1f ms\n", copyUs / 1000.0,
                frameUs / 1000.0, std::max(0.0, double(aloneMs) - (copyUs + frameUs) / 1000.0));
    std::printf("  stepping back: slowest step %lld ms, mean %.1f ms (peak %ld MB)\n", static_cast<long long>(backMs),
                frames > 1 ? double(backTotal) / (frames - 1) : 0.0, afterBack / 1024);
    return 0;
}

int playFile(QApplication& app, const QString& path, int seconds)
{
    imaging::TLoadedPicture loaded;
    QElapsedTimer load;
    load.start();
    if (const imaging::TResult r = imaging::LoadPicture(path, {}, loaded); !r.Ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.Text));
        return 1;
    }
    const qint64 loadMs = load.elapsed();
    const auto* anim = dynamic_cast<const imaging::AnimationSource*>(loaded.Picture.get());
    if (!anim || anim->frameCount() < 2) {
        std::fprintf(stderr, "not an animation\n");
        return 1;
    }
    const int frames = anim->frameCount();
    qint64 cycleMs = 0;
    for (int i = 0; i < frames; ++i)
        cycleMs += std::max(1, anim->frameDelayMs(i));
    imaging::TgImagePanel panel;
    panel.resize(anim->screenSize() + QSize(20, 20));
    panel.Picture().setGraphic(std::move(loaded.Picture));
    panel.show();
    int ticks = 0;
    QObject::connect(&panel, &imaging::TgImagePanel::OnFrameChanged, [&] { ++ticks; });
    double cpu0 = 0, own0 = 0;
    QElapsedTimer wall;
    QTimer::singleShot(500, &app, [&] {
        cpu0 = cpuSeconds();
        own0 = threadCpuSeconds();
        wall.start();
        panel.SetAnimate(true);
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    });
    app.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double own = threadCpuSeconds() - own0;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double expected = elapsed * 1000.0 * frames / double(cycleMs);
    std::printf("gif_play: %s, %d frames %dx%d, %.1f ms a frame on average, platform %s\n",
                qPrintable(QFileInfo(path).fileName()), frames, anim->screenSize().width(), anim->screenSize().height(),
                double(cycleMs) / frames, qPrintable(QGuiApplication::platformName()));
    std::printf("  load %lld ms; played %.2f s: %d ticks of %.0f asked (%.0f%%)\n", static_cast<long long>(loadMs),
                elapsed, ticks, expected, 100.0 * ticks / expected);
    std::printf("  CPU %.3f s = %.1f%% of one core; %d frames shown late, each with its whole delay; latest by %d ms\n",
                cpu, 100.0 * cpu / elapsed, panel.LateFrames(), panel.WorstLateness());
    std::printf("  of that the window's thread %.1f%% of one core\n", 100.0 * own / elapsed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "write") {
        const bool layered = argc > 5 && QByteArray(argv[5]) == "layered";
        int w = 800, h = 600;
        if (argc > 6 && std::sscanf(argv[6], "%dx%d", &w, &h) != 2)
            return 1;
        const bool marker = argc > 7 && QByteArray(argv[7]) == "marker";
        return writeAnimation(QString::fromLocal8Bit(argv[2]), std::max(16, w), std::max(16, h),
                              argc > 4 ? std::max(1, atoi(argv[4])) : 200, argc > 3 ? atoi(argv[3]) : 4, layered,
                              layered, marker)
                   ? 0
                   : 1;
    }
    QApplication app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "first")
        return firstFrame(app, QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && QByteArray(argv[1]) == "play")
        return playFile(app, QString::fromLocal8Bit(argv[2]), argc > 3 ? std::max(1, atoi(argv[3])) : 5);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int delayCs = argc > 2 ? std::max(1, atoi(argv[2])) : 4;
    const bool layered = argc > 3 && QByteArray(argv[3]) == "layered";
    const bool transparent = layered || (argc > 3 && QByteArray(argv[3]) == "transparent");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("anim.gif"));
    if (!writeAnimation(path, 800, 600, 200, delayCs, transparent, layered)) {
        std::fprintf(stderr, "could not write the animation\n");
        return 1;
    }
    QElapsedTimer load;
    load.start();
    QString error;
    auto gif = imaging::GifImage::load(path, &error);
    if (!gif) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 loadMs = load.elapsed();
    imaging::TgImagePanel panel;
    panel.resize(820, 620);
    panel.Picture().setGraphic(std::move(gif));
    panel.show();
    int ticks = 0;
    QObject::connect(&panel, &imaging::TgImagePanel::OnFrameChanged, [&] { ++ticks; });
    double cpu0 = 0;
    QElapsedTimer wall;
    // Start after the window settled, so the first show is not counted.
    QTimer::singleShot(500, &app, [&] {
        cpu0 = cpuSeconds();
        wall.start();
        panel.SetAnimate(true);
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    });
    app.exec();
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double expected = elapsed * 100.0 / delayCs;
    std::printf("gif_play: 200 frames 800x600%s, delay %d ms, platform %s\n",
                layered       ? " layered"
                : transparent ? " with transparency"
                              : "",
                delayCs * 10, qPrintable(QGuiApplication::platformName()));
    std::printf("  load %lld ms; played %.2f s: %d ticks of %.0f asked (%.0f%%)\n", static_cast<long long>(loadMs),
                elapsed, ticks, expected, 100.0 * ticks / expected);
    std::printf("  CPU %.3f s = %.1f%% of one core; %d frames shown late, each with its whole delay; latest by %d ms\n",
                cpu, 100.0 * cpu / elapsed, panel.LateFrames(), panel.WorstLateness());
    return 0;
}
