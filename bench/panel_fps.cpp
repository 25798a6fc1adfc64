// Frames per second of the scrolling image panel on a 6000x4000 picture: scrolling at 100 %
// and resizing the window with Fit on, beside naive baselines (a full repaint per scroll step,
// a plain smooth rescale of the whole picture per size), and the time to the first fitted
// paint of a full-size and of a reduced decode.
#include "codec/Codec.h"
#include "imaging/ImgPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace imaging;

namespace {

codec::Bitmap Photo(int w, int h)
{
    codec::Bitmap b;
    b.allocate(w, h, 24);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.row(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(rng() & 31);
            row[3 * x] = std::uint8_t((x * 255 / w + n) & 255);
            row[3 * x + 1] = std::uint8_t((y * 255 / h + n) & 255);
            row[3 * x + 2] = std::uint8_t(((x ^ y) >> 4) & 255);
        }
    }
    return b;
}

// The panel as the main window holds it: a child, resized by its parent's layout.
class CountedPanel : public TSpecImagePanel {
public:
    using TSpecImagePanel::TSpecImagePanel;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        TSpecImagePanel::paintEvent(e);
    }
};

void Flush()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double ScrollFps(CountedPanel& panel, int steps, bool fullRepaint)
{
    TSpecScrollBar& h = panel.HorzScrollBar();
    TSpecScrollBar& v = panel.VertScrollBar();
    h.SetPosition(0);
    v.SetPosition(0);
    Flush();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < steps; ++i) {
        // A diagonal drag, back and forth: 8 pixels a step like the arrow keys.
        const int dir = (i / 200) % 2 ? -1 : 1;
        h.SetPosition(h.Position() + 8 * dir);
        v.SetPosition(v.Position() + 8 * dir);
        if (fullRepaint)
            panel.repaint();
        Flush();
    }
    return steps * 1000.0 / std::max<qint64>(1, t.elapsed());
}

double ResizeFps(CountedPanel& panel, int steps)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < steps; ++i) {
        const int d = (i % 100) * 4;
        panel.resize(1200 - d, 900 - d * 3 / 4);
        Flush();
    }
    return steps * 1000.0 / std::max<qint64>(1, t.elapsed());
}

double NaiveResizeFps(const QImage& source, int steps)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < steps; ++i) {
        const int d = (i % 100) * 4;
        const QImage s = source.scaled(QSize(1200 - d, 800 - d * 2 / 3), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Q_UNUSED(s);
    }
    return steps * 1000.0 / std::max<qint64>(1, t.elapsed());
}

// Median of five: from handing the panel a new bitmap to the end of its first paint.
double FirstFitMs(CountedPanel& panel, const codec::Bitmap& bitmap)
{
    panel.resize(1200, 900);
    panel.SetFit(true);
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        auto graphic = std::make_unique<BitmapGraphic>(bitmap);
        panel.Picture().clear();
        Flush();
        QElapsedTimer t;
        t.start();
        panel.Picture().setGraphic(std::move(graphic));
        panel.repaint();
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::atoi(argv[1]) : 400;
    QWidget host;
    host.resize(1240, 940);
    CountedPanel panel(&host);
    panel.move(20, 20);
    panel.resize(1200, 900);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        return 1;

    codec::Bitmap full = Photo(6000, 4000);
    codec::Bitmap reduced = Photo(1500, 1000);
    reduced.fullWidth = 6000;
    reduced.fullHeight = 4000;

    const double firstFull = FirstFitMs(panel, full);
    const double firstReduced = FirstFitMs(panel, reduced);

    // The headline: a 6000x4000 JPEG on screen, fitted. The reader decodes at the smallest DCT
    // scale that covers the window; djpeg at the same scale is the yardstick.
    const QString jpeg = QDir::temp().filePath("zorvex-panel-bench.jpg");
    codec::writejpgfile(jpeg.toLocal8Bit().constData(), 90, 0, 24, full);
    std::vector<double> jpegRuns;
    for (int i = 0; i < 5; ++i) {
        panel.Picture().clear();
        Flush();
        QElapsedTimer t;
        t.start();
        codec::Bitmap decoded;
        codec::ReadContext ctx;
        ctx.fitWidth = panel.VisibleWidth();
        ctx.fitHeight = panel.VisibleHeight();
        codec::readjpgfile(jpeg.toLocal8Bit().constData(), 24, false, decoded, &ctx);
        panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(decoded)));
        panel.repaint();
        jpegRuns.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(jpegRuns.begin(), jpegRuns.end());
    const QSize decodedSize = panel.Picture().bitmap()->pixelSize();
    std::vector<double> djpegRuns;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess::execute("djpeg", {"-scale", "1/4", "-outfile", "/dev/null", jpeg});
        djpegRuns.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(djpegRuns.begin(), djpegRuns.end());
    QFile::remove(jpeg);

    panel.SetFit(false);
    panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(full));
    Flush();
    const double scroll = ScrollFps(panel, steps, false);
    const double scrollFull = ScrollFps(panel, steps, true);

    // The same at 8 and 1 bits per pixel (palette pictures, faxes).
    double lowDepth[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        codec::Bitmap low;
        codec::ConvertDepth(full, i == 0 ? 8 : 1, false, low);
        panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(low)));
        Flush();
        lowDepth[i] = ScrollFps(panel, steps / 2, false);
    }
    panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(full));

    panel.SetFit(true);
    const int paintsBefore = panel.paints;
    const double resize = ResizeFps(panel, steps / 2);
    const int resizePaints = panel.paints - paintsBefore;
    const double naive = NaiveResizeFps(panel.Picture().bitmap()->image(), std::max(10, steps / 20));

    QElapsedTimer st;
    st.start();
    const QImage fitted = SmoothScaled(ImageOfBitmap(full), QSize(1200, 800));
    const double scaleMs = st.nsecsElapsed() / 1e6;
    std::printf("platform %s, window 1200x900, picture 6000x4000 RGB\n", qPrintable(QGuiApplication::platformName()));
    std::printf("first fitted paint, full-size bitmap:        %7.1f ms\n", firstFull);
    std::printf("  of which the smooth downscale 6000x4000 -> 1200x800: %.1f ms\n", scaleMs);
    std::printf("first fitted paint, reduced 1500x1000 decode: %7.1f ms\n", firstReduced);
    std::printf("6000x4000 JPEG read (as %dx%d) and fitted on screen: %.1f ms (djpeg -scale 1/4 alone: %.1f ms)\n",
                decodedSize.width(), decodedSize.height(), jpegRuns[2], djpegRuns[2]);
    std::printf("scrolling at 100 %%:        %7.0f fps (full repaint per step: %6.0f fps, ratio %.1f)\n", scroll,
                scrollFull, scroll / scrollFull);
    std::printf("scrolling at 100 %%, 8 bits: %7.0f fps, 1 bit: %.0f fps\n", lowDepth[0], lowDepth[1]);
    std::printf(
        "resizing with Fit:         %7.0f fps (plain smooth rescale:  %6.1f fps, ratio %.1f), %d paints for %d sizes\n",
        resize, naive, resize / naive, resizePaints, steps / 2);
    return 0;
}
