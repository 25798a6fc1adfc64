// The panel on a screen of two device pixels per pixel: the picture is drawn at device pixels,
// never scaled once for the logical size and then again for the screen.
#include "imaging/ImgPanel.h"

#include <QApplication>
#include <QTest>

using namespace imaging;

namespace {

// One-pixel stripes, black and white (a second scaling would turn them grey), and a coded second channel for position checks.
std::unique_ptr<BitmapGraphic> Stripes(int w, int h)
{
    codec::Bitmap b;
    if (!b.allocate(w, h, 24))
        qFatal("allocate");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = x % 2 ? 255 : 0;
            b.row(y)[3 * x] = v;
            b.row(y)[3 * x + 1] = std::uint8_t(y);
            b.row(y)[3 * x + 2] = v;
        }
    return std::make_unique<BitmapGraphic>(std::move(b));
}

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fittedPictureUsesDevicePixels();
    void unscaledPictureIsCrisp();
};

void HiDpiTest::initTestCase()
{
    TSpecImagePanel probe;
    if (probe.devicePixelRatioF() != 2.0)
        QSKIP("the platform did not take QT_SCALE_FACTOR=2");
}

void HiDpiTest::fittedPictureUsesDevicePixels()
{
    // 400x200 pixels fitted into 200x100 logical pixels: exactly the screen's 400x200.
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.SetFit(true);
    panel.Picture().setGraphic(Stripes(400, 200));
    QCOMPARE(panel.ImageRect(), QRect(0, 0, 200, 100));
    const QImage shot = Grab(panel);
    QCOMPARE(shot.size(), QSize(400, 200));
    for (int y = 0; y < 200; y += 9)
        for (int x = 0; x < 400; ++x)
            QCOMPARE(qRed(shot.pixel(x, y)), x % 2 ? 255 : 0);
}

void HiDpiTest::unscaledPictureIsCrisp()
{
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.Picture().setGraphic(Stripes(100, 50));
    const QImage shot = Grab(panel);
    // Each picture pixel is a clean 2x2 block of device pixels.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 200; ++x) {
            QCOMPARE(qRed(shot.pixel(x, y)), (x / 2) % 2 ? 255 : 0);
            QCOMPARE(qGreen(shot.pixel(x, y)), y / 2);
        }
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    HiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hidpi.moc"
