// The longest stall of the main window's event loop while it loads a 20000x20000 PNG (fitted to
// the view): a 5 ms timer notes the gaps between its ticks from the request until the picture is
// painted. The load on a worker is measured beside the synchronous load the window used before,
// which served paint and timers but no input, so its input stall is the whole load. Run by
// bench/load_stall.sh.
#include "app/Main.h"
#include "config/MessageDialogs.h"
#include "imaging/CrPanel.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <png.h>

namespace {

// A picture that is not trivial to inflate: gradients with grain, written row by row.
bool writeBigPng(const QString& path, int w, int h)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(w) * 3);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28);
            row[std::size_t(x) * 3] = png_byte((x >> 6) + grain);
            row[std::size_t(x) * 3 + 1] = png_byte((y >> 6) + grain);
            row[std::size_t(x) * 3 + 2] = png_byte(((x + y) >> 7) + grain);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

struct Stalls {
    double longest = 0; // ms
    int over50 = 0;     // gaps above 50 ms
    double loadMs = 0;  // request to picture painted
};

// Runs load (which returns once it has asked, or once it has shown) and serves the loop until
// the window has shown the picture, noting the gaps between the probe timer's ticks.
template <class Load> Stalls measure(QApplication& app, app::TMainForm& form, Load load)
{
    Stalls s;
    QElapsedTimer clock, sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
        s.longest = std::max(s.longest, gap);
        s.over50 += gap > 50;
        sinceTick.restart();
    });
    bool shown = false;
    const auto connection = QObject::connect(&form, &app::TMainForm::ImageShown, [&] { shown = true; });
    clock.start();
    sinceTick.start();
    probe.start();
    load();
    // The first tick after load() returns measures the time load() itself held the loop.
    while (!shown)
        app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    form.imgPanel()->repaint();
    app.processEvents();
    s.loadMs = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    const double gap = double(sinceTick.nsecsElapsed()) / 1e6; // up to the paint
    s.longest = std::max(s.longest, gap);
    QObject::disconnect(connection);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    config::LoadDefaultMessages();
    QTemporaryDir config, pics;
    const QString big = pics.filePath("huge.png");
    const QString small = pics.filePath("small.png");
    std::printf("writing a 20000x20000 PNG...\n");
    std::fflush(stdout);
    if (!writeBigPng(big, 20000, 20000) || !writeBigPng(small, 64, 64)) {
        std::fprintf(stderr, "could not write the test pictures\n");
        return 1;
    }
    std::printf("test file: 20000x20000 PNG, %.1f MB\n", double(QFileInfo(big).size()) / 1e6);

    const auto loc = platform::TSettingsLocation::Resolve(config.path(), QString());
    app::TMainForm form(loc, {QStringLiteral("zorvex"), pics.path(), QStringLiteral("/ds")});
    form.SetAutoSize(true);
    form.resize(1280, 900);
    form.show();
    app.processEvents();

    const int runs = 3;
    std::vector<Stalls> async, sync;
    for (int i = 0; i < runs; ++i) {
        form.OpenImage(small);
        async.push_back(measure(app, form, [&] { form.RequestImage(big); }));
        form.OpenImage(small);
        sync.push_back(measure(app, form, [&] { form.OpenImage(big); }));
    }
    auto report = [](const char* what, const std::vector<Stalls>& all) {
        double longest = 0, load = 0;
        int over = 0;
        for (const Stalls& s : all) {
            longest = std::max(longest, s.longest);
            load += s.loadMs / double(all.size());
            over += s.over50;
        }
        std::printf("%s: load %.0f ms, longest loop stall %.1f ms (aim 50 ms: %.2fx), gaps over 50 ms: %d\n", what,
                    load, longest, longest / 50.0, over);
        return load;
    };
    std::printf("shown: %s, %dx%d on screen\n", qPrintable(form.fileInfo().FileName),
                form.imgPanel()->Picture().width(), form.imgPanel()->Picture().height());
    report("worker load (RequestImage)", async);
    const double syncLoad = report("synchronous load (OpenImage; serves paint and timers, no input)", sync);
    std::printf("synchronous load: keys and clicks wait the whole load, %.0f ms\n", syncLoad);
    return 0;
}
