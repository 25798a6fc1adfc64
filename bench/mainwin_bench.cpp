// Time from a selection in the file list to the picture painted in the main window, for a
// 6000x4000 and a 640x480 JPEG, and for stepping through a folder of 4000x3000 JPEGs; djpeg's
// time for the same decode is printed beside it. Run by bench/mainwin_open.sh.
#include "app/Main.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "imaging/CrPanel.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A photo-like test picture: gradients, edges and grain, so that the JPEG is about as dense as a
// camera's (a smooth synthetic picture decodes several times faster than a photo).
void writeJpeg(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 80, 160));
    g.setColorAt(0.5, QColor(240, 200, 120));
    g.setColorAt(1, QColor(20, 120, 40));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 180, 220));
        p.drawEllipse(QPoint((i * 7919) % w, (i * 104729) % h), w / 20, h / 20);
    }
    p.end();
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16; // -16 ... 15
            row[x] = uchar(std::clamp(int(row[x]) + grain, 0, 255));
        }
    }
    img.save(path, "JPEG", 90);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double djpegMs(const QString& path, const QString& scale, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess djpeg;
        djpeg.start(QStringLiteral("djpeg"),
                    {QStringLiteral("-scale"), scale, QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
        if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0)
            return -1;
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(t);
}

// Selects row and paints: the time until the panel has drawn the new picture.
double selectMs(app::TMainForm& form, int row)
{
    QElapsedTimer timer;
    timer.start();
    form.fileList()->SelectItem(row);
    // The load runs on a worker: the picture is there once the window says so.
    while (form.loadPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    form.imgPanel()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    config::LoadDefaultMessages();
    QTemporaryDir config, pics;
    const QString single = pics.filePath("single");
    const QString folder = pics.filePath("folder");
    QDir().mkpath(single);
    QDir().mkpath(folder);
    std::printf("writing test pictures...\n");
    writeJpeg(single + "/a-large.jpg", 6000, 4000);
    writeJpeg(single + "/b-small.jpg", 640, 480);
    writeJpeg(single + "/c-other.jpg", 800, 600);
    for (int i = 0; i < 12; ++i)
        writeJpeg(folder + QStringLiteral("/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 4000, 3000);

    const auto loc = platform::TSettingsLocation::Resolve(config.path(), QString());
    app::TMainForm form(loc, {QStringLiteral("zorvex"), single, QStringLiteral("/ds")});
    form.resize(1280, 900);
    form.show();
    app.processEvents();
    const int runs = 9;

    auto measure = [&](int row, int other) {
        std::vector<double> t;
        for (int i = 0; i < runs; ++i) {
            selectMs(form, other);
            app.processEvents();
            t.push_back(selectMs(form, row));
            app.processEvents();
        }
        return median(t);
    };
    const double large = measure(0, 2);
    const double small = measure(1, 2);
    const double djLarge = djpegMs(single + "/a-large.jpg", "1/4", 5);
    const double djLargeFull = djpegMs(single + "/a-large.jpg", "1/1", 3);
    const double djSmall = djpegMs(single + "/b-small.jpg", "1/1", 5);
    std::printf("test files: 6000x4000 %.1f MB, 4000x3000 %.1f MB\n", QFileInfo(single + "/a-large.jpg").size() / 1e6,
                QFileInfo(folder + "/p00.jpg").size() / 1e6);
    std::printf("selection to picture, 6000x4000 JPEG fitted: %.1f ms (djpeg -scale 1/4: %.1f ms, full: %.1f ms)\n",
                large, djLarge, djLargeFull);
    std::printf("selection to picture, 640x480 JPEG: %.1f ms (djpeg: %.1f ms)\n", small, djSmall);

    form.SetDirectory(folder);
    app.processEvents();
    selectMs(form, 0);
    std::vector<double> viewed, burst;
    for (int i = 1; i < 12; ++i) {
        // A viewer looks at a picture for a moment before the next one: the decode ahead runs then.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 400)
            app.processEvents(QEventLoop::AllEvents, 20);
        viewed.push_back(selectMs(form, i));
    }
    for (int i = 10; i >= 0; --i)
        burst.push_back(selectMs(form, i)); // back again, without a pause
    const double djFolder = djpegMs(folder + "/p00.jpg", "1/4", 5);
    std::printf(
        "next picture, 4000x3000 JPEGs, after viewing: %.1f ms (slowest %.1f); back to back: %.1f ms (djpeg -scale "
        "1/4: %.1f ms)\n",
        median(viewed), *std::max_element(viewed.begin(), viewed.end()), median(burst), djFolder);
    return 0;
}
