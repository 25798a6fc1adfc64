// The scrolling image panel as a widget on the offscreen platform: grabbed pixels, scroll bars,
// keys, the exposed band after scrolling, icons and metafiles on the background, cursors.
#include "imaging/Cursor.h"
#include "imaging/ImgPanel.h"

#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <climits>

using namespace imaging;

namespace {

const QRgb kRed = 0xFFFF0000u;
const QRgb kBlue = 0xFF0000FFu;

// Every pixel tells where it came from: red = x, green = y, blue = the high bits of both.
QRgb Coded(int x, int y) { return qRgb(x & 255, y & 255, ((x >> 8) & 15) << 4 | ((y >> 8) & 15)); }

std::unique_ptr<BitmapGraphic> Picture(int w, int h, QRgb (*colour)(int, int))
{
    codec::Bitmap b;
    if (!b.allocate(w, h, 24))
        qFatal("allocate");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour(x, y);
            b.row(y)[3 * x] = qRed(c);
            b.row(y)[3 * x + 1] = qGreen(c);
            b.row(y)[3 * x + 2] = qBlue(c);
        }
    return std::make_unique<BitmapGraphic>(std::move(b));
}

QRgb Red(int, int) { return kRed; }
QRgb Stripes(int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; }

// A real panel that notes what each paint covered.
class WatchedPanel : public TSpecImagePanel {
public:
    using TSpecImagePanel::TSpecImagePanel;
    QRegion painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted += event->region();
        ++paints;
        TSpecImagePanel::paintEvent(event);
    }
};

// A metafile-like graphic: a red disc on nothing, or one that cannot be rendered.
class DiscGraphic : public Graphic {
public:
    DiscGraphic(GraphicKind kind, int w, int h) : kind_(kind), w_(w), h_(h) {}
    GraphicKind kind() const override { return kind_; }
    int width() const override { return w_; }
    int height() const override { return h_; }
    void draw(QPainter& p, const QRectF& r) const override
    {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kRed));
        p.drawEllipse(r);
    }
    std::unique_ptr<Graphic> clone() const override { return std::make_unique<DiscGraphic>(*this); }

private:
    GraphicKind kind_;
    int w_, h_;
};

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

void Flush()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void emptyPictureFillsWithColor();
    void bands_data();
    void bands();
    void positionsClampAndReset();
    void scrollingPaintsOnlyTheExposedBand_data();
    void scrollingPaintsOnlyTheExposedBand();
    void barCommands();
    void keysScroll_data();
    void keysScroll();
    void tileHasNoBars();
    void shrinkingIsSmoothEnlargingIsCrisp();
    void reducedDecodeKeepsFullGeometry();
    void autoSize();
    void iconAndMetafileOnColor();
    void cursorFiles();
};

void PanelTest::defaults()
{
    TSpecImagePanel panel;
    QCOMPARE(panel.size(), QSize(185, 100));
    QCOMPARE(panel.Color(), panel.palette().color(QPalette::Button));
    QCOMPARE(panel.Scale(), 100);
    QVERIFY(panel.AutoScroll());
    QVERIFY(!panel.Stretch() && !panel.Fit() && !panel.Tile() && !panel.Center() && !panel.AutoSize());
    QCOMPARE(panel.BorderStyle(), TBorderStyle::bsNone);
    for (const TSpecScrollBar* bar : {&panel.HorzScrollBar(), &panel.VertScrollBar()}) {
        QCOMPARE(bar->Increment(), 8);
        QCOMPARE(bar->Margin(), 0);
        QCOMPARE(bar->Position(), 0);
        QVERIFY(bar->Visible());
        QVERIFY(!bar->Tracking());
    }
    panel.HorzScrollBar().SetIncrement(0);
    QCOMPARE(panel.HorzScrollBar().Increment(), 1);
    panel.HorzScrollBar().SetIncrement(40000);
    QCOMPARE(panel.HorzScrollBar().Increment(), 32767);
}

void PanelTest::emptyPictureFillsWithColor()
{
    TSpecImagePanel panel;
    panel.SetColor(QColor(kBlue));
    const QImage shot = Grab(panel);
    for (QPoint p : {QPoint(0, 0), QPoint(92, 50), QPoint(184, 99)})
        QCOMPARE(shot.pixel(p), kBlue);
    QVERIFY(!panel.findChild<QScrollBar*>()->isVisibleTo(&panel));
    QCOMPARE(panel.ClientRect(), QRect(0, 0, 185, 100));
}

void PanelTest::bands_data()
{
    QTest::addColumn<bool>("center");
    QTest::addColumn<QList<QPoint>>("red");
    QTest::addColumn<QList<QPoint>>("blue");
    // A 40x20 picture in a 200x100 panel.
    QTest::newRow("centred: bands on all four sides")
        << true << QList<QPoint>{{80, 40}, {119, 59}, {100, 50}}
        << QList<QPoint>{{100, 39}, {79, 50}, {120, 50}, {100, 60}, {0, 0}, {199, 99}};
    QTest::newRow("top left: bands right and below only")
        << false << QList<QPoint>{{0, 0}, {39, 19}} << QList<QPoint>{{40, 0}, {0, 20}, {199, 99}, {100, 50}};
}

void PanelTest::bands()
{
    QFETCH(bool, center);
    QFETCH(QList<QPoint>, red);
    QFETCH(QList<QPoint>, blue);
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.SetColor(QColor(kBlue));
    panel.SetCenter(center);
    panel.Picture().setGraphic(Picture(40, 20, Red));
    QCOMPARE(panel.ImageRect(), center ? QRect(80, 40, 40, 20) : QRect(0, 0, 40, 20));
    const QImage shot = Grab(panel);
    for (QPoint p : red)
        QVERIFY2(shot.pixel(p) == kRed, qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    for (QPoint p : blue)
        QVERIFY2(shot.pixel(p) == kBlue, qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
}

void PanelTest::positionsClampAndReset()
{
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.Picture().setGraphic(Picture(1000, 800, Coded));
    const int t = panel.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    TSpecScrollBar& h = panel.HorzScrollBar();
    TSpecScrollBar& v = panel.VertScrollBar();
    QCOMPARE(panel.VisibleWidth(), 200 - t);
    QCOMPARE(h.Range(), 1000);
    QCOMPARE(h.MaxPosition(), 1000 - (200 - t));
    QCOMPARE(v.MaxPosition(), 800 - (100 - t));

    h.SetPosition(5000);
    QCOMPARE(h.Position(), h.MaxPosition());
    v.SetPosition(-3);
    QCOMPARE(v.Position(), 0);
    v.SetPosition(123);
    QCOMPARE(v.Position(), 123);
    QCOMPARE(panel.findChildren<QScrollBar*>().at(1)->value(), 123);
    QCOMPARE(Grab(panel).pixel(0, 0), Coded(h.MaxPosition(), 123));

    // Any change of mode shows the picture from its top left corner again.
    panel.SetStretch(true);
    panel.SetStretch(false);
    QCOMPARE(h.Position(), 0);
    QCOMPARE(v.Position(), 0);

    // A bar that may not show has no range to scroll.
    v.SetVisible(false);
    QCOMPARE(v.MaxPosition(), 0);
    v.SetPosition(50);
    QCOMPARE(v.Position(), 0);
}

void PanelTest::scrollingPaintsOnlyTheExposedBand_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("scale");
    QTest::newRow("right by 8") << true << 8 << 100;
    QTest::newRow("down by 37") << false << 37 << 100;
    QTest::newRow("back left by 5") << true << -5 << 100;
    QTest::newRow("reduced to 45 %, right by 9") << true << 9 << 45;
    QTest::newRow("enlarged to 250 %, down by 11") << false << 11 << 250;
}

void PanelTest::scrollingPaintsOnlyTheExposedBand()
{
    QFETCH(bool, horizontal);
    QFETCH(int, step);
    QFETCH(int, scale);
    WatchedPanel panel;
    panel.resize(300, 200);
    panel.SetScale(scale);
    panel.Picture().setGraphic(Picture(1500, 1000, Coded));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    TSpecScrollBar& bar = horizontal ? panel.HorzScrollBar() : panel.VertScrollBar();
    bar.SetPosition(100);
    Flush();
    panel.painted = QRegion();
    const int before = panel.paints;

    bar.SetPosition(100 + step);
    Flush();
    QVERIFY(panel.paints > before);
    // (The bars repaint too, and Qt paints the panel beneath them; that lies outside the client
    // area and is clipped away.)
    const QRect client = panel.ClientRect();
    const QRect band = (panel.painted & client).boundingRect();
    QCOMPARE(horizontal ? band.width() : band.height(), std::abs(step));
    QCOMPARE(horizontal ? band.height() : band.width(), horizontal ? client.height() : client.width());

    // What the screen shows (moved pixels plus the new band) is what a full paint at the new
    // offset gives, so nothing shifts or shimmers at the seams; at 100 % it is the picture.
    const QImage shot = panel.screen()->grabWindow(panel.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = Grab(panel);
    const int hp = panel.HorzScrollBar().Position(), vp = panel.VertScrollBar().Position();
    for (int y = 0; y < client.height(); ++y)
        for (int x = 0; x < client.width(); ++x) {
            QVERIFY2(shot.pixel(x, y) == full.pixel(x, y), qPrintable(QString("at %1,%2").arg(x).arg(y)));
            if (scale == 100)
                QVERIFY2(shot.pixel(x, y) == Coded(x + hp, y + vp), qPrintable(QString("at %1,%2").arg(x).arg(y)));
        }
}

void PanelTest::barCommands()
{
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.Picture().setGraphic(Picture(1000, 800, Coded));
    TSpecScrollBar& h = panel.HorzScrollBar();
    h.SetIncrement(13);
    QScrollBar* bar = panel.findChildren<QScrollBar*>().at(0);
    QCOMPARE(bar->orientation(), Qt::Horizontal);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(h.Position(), 13);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(h.Position(), 13 + panel.VisibleWidth());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(h.Position(), h.MaxPosition());
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(h.Position(), h.MaxPosition());
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(h.Position(), 0);

    // Without Tracking the view waits for the thumb to be released; with it, it follows.
    bar->setSliderDown(true);
    bar->setSliderPosition(200);
    QCOMPARE(h.Position(), 0);
    bar->setSliderDown(false);
    QCOMPARE(h.Position(), 200);
    h.SetTracking(true);
    bar->setSliderDown(true);
    bar->setSliderPosition(300);
    QCOMPARE(h.Position(), 300);
    bar->setSliderDown(false);

    // The wheel scrolls three lines a notch, sideways with Shift.
    const int before = panel.VertScrollBar().Position();
    QWheelEvent down(QPointF(50, 50), panel.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&panel, &down);
    QCOMPARE(panel.VertScrollBar().Position(), before + 24);
    QWheelEvent side(QPointF(50, 50), panel.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&panel, &side);
    QCOMPARE(h.Position(), 300 - 3 * 13);
}

void PanelTest::keysScroll_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("horz");
    QTest::addColumn<int>("vert");
    // From (100, 100) in a panel whose client area is 200 - t by 100 - t.
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 108 << 100;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 92 << 100;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 100 << 108;
    QTest::newRow("Ctrl+Up: a page") << int(Qt::Key_Up) << int(Qt::ControlModifier) << 100 << -1;
    QTest::newRow("Ctrl+PageDown: the bottom") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 100 << -2;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 0 << 100;
    QTest::newRow("End: the right end") << int(Qt::Key_End) << 0 << -2 << 100;
}

void PanelTest::keysScroll()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, horz);
    QFETCH(int, vert);
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.Picture().setGraphic(Picture(1000, 800, Coded));
    panel.HorzScrollBar().SetPosition(100);
    panel.VertScrollBar().SetPosition(100);
    QTest::keyClick(&panel, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // -1: one client height back; -2: the largest position
    const int page = panel.ClientRect().height();
    auto expect = [](int want, int pageBack, const TSpecScrollBar& bar) {
        return want == -1 ? 100 - pageBack : want == -2 ? bar.MaxPosition() : want;
    };
    QCOMPARE(panel.HorzScrollBar().Position(), expect(horz, 0, panel.HorzScrollBar()));
    QCOMPARE(panel.VertScrollBar().Position(), expect(vert, page, panel.VertScrollBar()));

    // An owner that takes the key keeps the panel from scrolling.
    connect(&panel, &TSpecImagePanel::OnKeyDown, &panel, [](QKeyEvent* e) { e->accept(); });
    const int before = panel.VertScrollBar().Position();
    QTest::keyClick(&panel, Qt::Key_Down);
    QCOMPARE(panel.VertScrollBar().Position(), before);
}

void PanelTest::tileHasNoBars()
{
    TSpecImagePanel panel;
    panel.resize(100, 100);
    panel.SetTile(true);
    panel.Picture().setGraphic(Picture(30, 20, Coded));
    const QImage shot = Grab(panel);
    QCOMPARE(shot.pixel(35, 5), Coded(5, 5));
    QCOMPARE(shot.pixel(95, 85), Coded(5, 5));
    QCOMPARE(shot.pixel(0, 0), Coded(0, 0));

    panel.Picture().setGraphic(Picture(3000, 2000, Coded));
    QCOMPARE(panel.HorzScrollBar().MaxPosition(), 0);
    QCOMPARE(panel.VertScrollBar().MaxPosition(), 0);
    for (QScrollBar* bar : panel.findChildren<QScrollBar*>())
        QVERIFY(!bar->isVisibleTo(&panel));
    QCOMPARE(panel.ClientRect(), QRect(0, 0, 100, 100));
}

void PanelTest::shrinkingIsSmoothEnlargingIsCrisp()
{
    TSpecImagePanel panel;
    panel.resize(300, 200);
    panel.Picture().setGraphic(Picture(400, 100, Stripes));
    panel.SetScale(50);
    QCOMPARE(panel.ScaledWidth(), 200);
    QImage shot = Grab(panel);
    // One-pixel stripes averaged: grey, not black or white.
    for (int x = 10; x < 190; x += 17)
        QVERIFY2(std::abs(qRed(shot.pixel(x, 20)) - 128) <= 2, qPrintable(QString::number(qRed(shot.pixel(x, 20)))));

    // Stretch narrows and heightens it at once: the narrowed direction is averaged all the same.
    panel.SetScale(100);
    panel.SetStretch(true);
    panel.resize(200, 200);
    shot = Grab(panel);
    for (int x = 10; x < 190; x += 17)
        QVERIFY2(std::abs(qRed(shot.pixel(x, 150)) - 128) <= 2, qPrintable(QString::number(qRed(shot.pixel(x, 150)))));
    panel.SetStretch(false);
    panel.resize(300, 200);

    panel.SetScale(300);
    shot = Grab(panel);
    for (int x = 0; x < 270; ++x)
        QCOMPARE(shot.pixel(x, 20), Stripes(x / 3, 0));

    // A zoom far beyond the screen still draws, scrolled to the far end too.
    panel.SetScale(1'000'000);
    QCOMPARE(panel.ScaledWidth(), 4'000'000);
    QCOMPARE(Grab(panel).pixel(100, 100), Stripes(0, 0));
    panel.HorzScrollBar().SetPosition(INT_MAX);
    QCOMPARE(Grab(panel).pixel(10, 10), Stripes(399, 0));
}

void PanelTest::reducedDecodeKeepsFullGeometry()
{
    codec::Bitmap b;
    QVERIFY(b.allocate(600, 400, 24));
    std::fill(b.pixels.begin(), b.pixels.end(), 0x80);
    b.fullWidth = 6000;
    b.fullHeight = 4000;
    TSpecImagePanel panel;
    panel.resize(300, 250);
    QSignalSpy wanted(&panel, &TSpecImagePanel::FullResolutionNeeded);
    panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(b)));

    panel.SetFit(true);
    QCOMPARE(panel.ScaledWidth(), 6000);
    QCOMPARE(panel.ImageRect(), QRect(0, 0, 300, 200));
    QImage shot = Grab(panel);
    QCOMPARE(shot.pixel(150, 100), qRgb(0x80, 0x80, 0x80));
    QCOMPARE(shot.pixel(150, 220), panel.Color().rgb());
    QCOMPARE(wanted.count(), 0);

    // At 100 % the ranges are those of the full picture, and the owner hears that the reduced
    // pixels no longer suffice (once, not on every paint).
    panel.SetFit(false);
    const int t = panel.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QCOMPARE(panel.HorzScrollBar().MaxPosition(), 6000 - (300 - t));
    QCOMPARE(panel.VertScrollBar().MaxPosition(), 4000 - (250 - t));
    Grab(panel);
    Grab(panel);
    QCOMPARE(wanted.count(), 1);
}

void PanelTest::autoSize()
{
    TSpecImagePanel panel;
    panel.Picture().setGraphic(Picture(50, 40, Red));
    panel.SetAutoSize(true);
    QCOMPARE(panel.size(), QSize(50, 40));
    panel.SetScale(200);
    QCOMPARE(panel.size(), QSize(100, 80));
    panel.SetBorderStyle(TBorderStyle::bsSingle);
    panel.SetAutoSize(true); // every assignment sizes again
    QCOMPARE(panel.size(), QSize(104, 84));
    QCOMPARE(panel.ClientRect(), QRect(2, 2, 100, 80));
    // The whole picture shows inside the frame, with no bars.
    QCOMPARE(panel.HorzScrollBar().MaxPosition(), 0);
    QCOMPARE(Grab(panel).pixel(51, 41), kRed);
}

void PanelTest::iconAndMetafileOnColor()
{
    TSpecImagePanel panel;
    panel.resize(200, 100);
    panel.SetColor(QColor(kBlue));
    QVERIFY(!panel.RenderedCopy()); // nothing to render

    panel.Picture().setGraphic(std::make_unique<DiscGraphic>(GraphicKind::Icon, 32, 32));
    auto icon = panel.RenderedCopy();
    QVERIFY(icon);
    QCOMPARE(QSize(icon->width(), icon->height()), QSize(32, 32));
    QCOMPARE(icon->image().pixel(16, 16), kRed);
    QCOMPARE(icon->image().pixel(1, 1), kBlue); // transparent corner shows the colour
    QImage shot = Grab(panel);
    QCOMPARE(shot.pixel(16, 16), kRed);
    QCOMPARE(shot.pixel(1, 1), kBlue);

    // A metafile is rendered at the size it is shown.
    panel.Picture().setGraphic(std::make_unique<DiscGraphic>(GraphicKind::Metafile, 400, 100));
    panel.SetFit(true);
    auto meta = panel.RenderedCopy();
    QCOMPARE(QSize(meta->width(), meta->height()), QSize(200, 50));
    shot = Grab(panel);
    QCOMPARE(shot.pixel(100, 25), kRed);
    QCOMPARE(shot.pixel(100, 75), kBlue);

    // Zoomed far beyond any bitmap, the metafile draws itself straight onto Color.
    panel.SetFit(false);
    panel.SetScale(10'000);
    QCOMPARE(panel.RenderedCopy()->width(), 20); // a copy that large is refused
    shot = Grab(panel);
    QCOMPARE(shot.pixel(5, 5), kBlue); // outside the disc
    panel.HorzScrollBar().SetPosition(20'000);
    panel.VertScrollBar().SetPosition(4'950);
    QCOMPARE(Grab(panel).pixel(5, 5), kRed); // its middle
    panel.SetScale(100);

    // One that cannot be rendered gives the blank 20 x 20 picture, not an error.
    panel.Picture().setGraphic(std::make_unique<DiscGraphic>(GraphicKind::Icon, 1 << 20, 1 << 20));
    auto blank = panel.RenderedCopy();
    QCOMPARE(QSize(blank->width(), blank->height()), QSize(20, 20));
    Grab(panel);
}

void PanelTest::cursorFiles()
{
    TSpecImagePanel panel;
    panel.SetColor(QColor(kBlue));
    panel.Picture().setGraphic(Picture(7, 7, Red));
    try {
        panel.LoadCursorFile(QDir::temp().filePath("zorvex-no-such.cur"));
        QFAIL("no exception");
    } catch (const ECurException& e) {
        QCOMPARE(QString(e.what()), QString("Error loading cursor!"));
    }
    QCOMPARE(panel.Picture().width(), 7); // the previous picture stays

    const QString cur = QString(ZORVEX_CORPUS) + "/pillow-tests/Tests/images/deerstalker.cur";
    const QString ani = QString(ZORVEX_CORPUS) + "/gdk-pixbuf-tests/test-animation.ani";
    if (!QFile::exists(cur) || !QFile::exists(ani))
        QSKIP("the corpus (../shared/corpus) is not here");
    for (const QString& path : {cur, ani}) {
        panel.LoadCursorFile(path);
        BitmapGraphic* bmp = panel.Picture().bitmap();
        QVERIFY2(bmp, qPrintable(path));
        QImage cursor;
        QPoint hotspot;
        QString error;
        QVERIFY(ReadCursorFile(path, cursor, hotspot, error));
        QCOMPARE(QSize(bmp->width(), bmp->height()), cursor.size());
        // Transparent parts of the cursor show the panel's colour, opaque ones the cursor's.
        int transparent = 0;
        for (int y = 0; y < cursor.height(); ++y)
            for (int x = 0; x < cursor.width(); ++x) {
                const QRgb c = cursor.pixel(x, y);
                if (qAlpha(c) == 0) {
                    QCOMPARE(bmp->image().pixel(x, y), kBlue);
                    ++transparent;
                } else if (qAlpha(c) == 255) {
                    QCOMPARE(bmp->image().pixel(x, y), c);
                }
            }
        QVERIFY(transparent > 0);
    }
}

QTEST_MAIN(PanelTest)
#include "tst_panel.moc"
