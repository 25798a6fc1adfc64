// Zooming the panel: the steps, the picture pixel under the mouse staying put (grabbed pixels),
// the keys, keeping the zoom across pictures, and crisp enlargement also far beyond the window.
#include "imaging/ImgPanel.h"
#include "imaging/PanelZoom.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>

using namespace imaging;

namespace {

// Every pixel tells where it came from.
QImage CodedImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, ((x >> 8) & 15) << 4 | ((y >> 8) & 15)));
    return img;
}

QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

void Flush()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void CtrlWheel(QWidget& w, QPoint at, int delta)
{
    QWheelEvent e(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

// A panel with a zoom and a record of what the zoom asked of its owner.
struct Rig {
    TSpecImagePanel panel;
    int leaves = 0;
    int fits = 0;
    TPanelZoom zoom{&panel,
                    {[this] {
                         ++leaves;
                         panel.SetStretch(false);
                         panel.SetFit(false);
                     },
                     [this] {
                         ++fits;
                         panel.SetFit(true);
                     }}};

    explicit Rig(QSize picture, QSize size = {300, 200})
    {
        panel.resize(size);
        panel.Picture().setGraphic(BitmapGraphic::fromImage(CodedImage(picture.width(), picture.height())));
        panel.show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&panel)); }();
        Flush();
    }
    QRgb source(QPointF p) const { return panel.Picture().bitmap()->image().pixel(int(p.x()), int(p.y())); }
};

} // namespace

class ZoomTest : public QObject {
    Q_OBJECT
private slots:
    void steps_data()
    {
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("at 100") << 100.0 << 150 << 67;
        QTest::newRow("a fitted 23") << 23.4 << 25 << 10;
        QTest::newRow("whole pixels next to 33") << 32.9 << 50 << 25;
        QTest::newRow("below the first") << 4.0 << 10 << 10;
        QTest::newRow("at the last") << 1600.0 << 1600 << 800;
        QTest::newRow("beyond the last") << 2500.0 << 1600 << 1600;
    }
    void steps()
    {
        QFETCH(double, shown);
        QFETCH(int, up);
        QFETCH(int, down);
        QCOMPARE(ZoomStepUp(shown), up);
        QCOMPARE(ZoomStepDown(shown), down);
    }

    // The picture pixel under the mouse is the same before and after each wheel notch, read
    // from the grabbed screen, whatever the view mode the zoom starts from.
    void wheelKeepsThePixelUnderTheMouse_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<int>("notches");
        QTest::newRow("middle, in") << QPoint(150, 100) << false << 3;
        QTest::newRow("near a corner, in") << QPoint(20, 15) << false << 4;
        QTest::newRow("right part, out") << QPoint(250, 150) << false << -1;
        QTest::newRow("from a fitted view") << QPoint(100, 60) << true << 2;
    }
    void wheelKeepsThePixelUnderTheMouse()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, fitted);
        QFETCH(int, notches);
        Rig rig({800, 600});
        rig.panel.SetCenter(true);
        rig.panel.SetFit(fitted);
        if (!fitted) { // somewhere in the middle of the picture
            rig.panel.HorzScrollBar().SetPosition(210);
            rig.panel.VertScrollBar().SetPosition(170);
        }
        Flush();
        const QRgb before = Grab(rig.panel).pixel(at);
        const QPointF point = rig.panel.PicturePointAt(at);
        for (int i = 0; i < std::abs(notches); ++i) {
            CtrlWheel(rig.panel, at, notches > 0 ? 120 : -120);
            Flush();
            const QPointF now = rig.panel.PicturePointAt(at);
            // Within a screen pixel: scroll positions are whole pixels.
            const double k = rig.panel.Scale() / 100.0;
            QVERIFY2(std::abs(now.x() - point.x()) * k <= 1 && std::abs(now.y() - point.y()) * k <= 1,
                     qPrintable(QStringLiteral("step %1 at %2 %").arg(i).arg(rig.panel.Scale())));
            // Below 100 % a shown pixel is an average of its neighbours; from 100 % on it is one.
            if (rig.panel.Scale() >= 100)
                QCOMPARE(Grab(rig.panel).pixel(at), rig.source(now));
        }
        if (rig.panel.Scale() >= 100)
            QCOMPARE(Grab(rig.panel).pixel(at), before);
        QCOMPARE(rig.leaves, fitted ? 1 : 0); // the fitted view was left once, then stayed left
        QVERIFY(!rig.panel.Fit());
        // A fitted 33 % (800 by 600 in 300 by 200) counts as the step 33 itself.
        const int expected = fitted ? 67 : kZoomSteps[size_t(5 + notches)];
        QCOMPARE(rig.panel.Scale(), expected);
    }

    // Half notches of a touchpad add up; a turn the other way does not pay the rest back.
    void fineWheelDeltasAddUp()
    {
        Rig rig({400, 300});
        CtrlWheel(rig.panel, {10, 10}, 60);
        QCOMPARE(rig.panel.Scale(), 100);
        CtrlWheel(rig.panel, {10, 10}, 60);
        QCOMPARE(rig.panel.Scale(), 150);
        CtrlWheel(rig.panel, {10, 10}, 60);
        CtrlWheel(rig.panel, {10, 10}, -60);
        QCOMPARE(rig.panel.Scale(), 150);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("fit");
        QTest::newRow("+") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 200 << false;
        QTest::newRow("= (the + key unshifted)") << int(Qt::Key_Equal) << 0 << 200 << false;
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << 200 << false;
        QTest::newRow("-") << int(Qt::Key_Minus) << 0 << 100 << false;
        QTest::newRow("1 actual size") << int(Qt::Key_1) << 0 << 100 << false;
        QTest::newRow("Ctrl+0 actual size") << int(Qt::Key_0) << int(Qt::ControlModifier) << 100 << false;
        QTest::newRow("0 fits") << int(Qt::Key_0) << 0 << 100 << true;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, scale);
        QFETCH(bool, fit);
        Rig rig({400, 300});
        rig.zoom.ZoomTo(150, {0, 0});
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QVERIFY(rig.zoom.KeyDown(&press));
        QCOMPARE(rig.panel.Scale(), scale);
        QCOMPARE(rig.panel.Fit(), fit);
        QCOMPARE(rig.fits, fit ? 1 : 0);
        // Not the zoom's: other keys and Alt combinations.
        for (auto [k, m] : {std::pair{Qt::Key_2, Qt::NoModifier}, std::pair{Qt::Key_Plus, Qt::AltModifier},
                            std::pair{Qt::Key_1, Qt::ControlModifier}}) {
            QKeyEvent other(QEvent::KeyPress, k, m);
            QVERIFY(!rig.zoom.KeyDown(&other));
        }
    }

    void stepsEndAtTheEnds()
    {
        Rig rig({40, 30});
        rig.zoom.ZoomTo(1600, {5, 5});
        rig.zoom.ZoomBy(1, {5, 5});
        QCOMPARE(rig.panel.Scale(), 1600);
        rig.zoom.ZoomTo(10, {5, 5});
        rig.zoom.ZoomBy(-1, {5, 5});
        QCOMPARE(rig.panel.Scale(), 10);
    }

    // Keep zoom: the next picture shows at the same zoom with the middle of the view at the same
    // relative place; without it, at 100 % from its top left corner.
    void keepZoomAcrossPictures()
    {
        for (bool keep : {true, false}) {
            Rig rig({800, 600});
            rig.zoom.ZoomTo(200, {0, 0});
            const QPoint middle = rig.panel.ClientRect().center();
            rig.panel.ShowPicturePointAt(QPointF(600, 150), middle); // three quarters across, a quarter down
            rig.zoom.BeginPicture();
            rig.panel.Picture().setGraphic(BitmapGraphic::fromImage(CodedImage(400, 1000)));
            rig.zoom.EndPicture(keep);
            Flush();
            if (!keep) {
                QCOMPARE(rig.panel.Scale(), 100);
                QCOMPARE(rig.panel.HorzScrollBar().Position(), 0);
                QCOMPARE(rig.panel.VertScrollBar().Position(), 0);
                continue;
            }
            QCOMPARE(rig.panel.Scale(), 200);
            const QPointF now = rig.panel.PicturePointAt(middle);
            QVERIFY2(std::abs(now.x() - 300) < 1 && std::abs(now.y() - 250) < 1,
                     qPrintable(QStringLiteral("%1,%2").arg(now.x()).arg(now.y())));
        }
    }

    // Enlarged pixels are crisp blocks, also at 1600 % of a large picture scrolled to its far
    // corner, where the shown picture is far larger than any painter coordinate should get.
    void enlargedPixelsAreCrisp_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("400 %") << 400 << QSize(100, 80);
        QTest::newRow("1600 % of a large picture") << 1600 << QSize(4000, 3000);
    }
    void enlargedPixelsAreCrisp()
    {
        QFETCH(int, scale);
        QFETCH(QSize, picture);
        Rig rig(picture);
        rig.panel.SetScale(scale);
        rig.panel.HorzScrollBar().SetPosition(INT_MAX);
        rig.panel.VertScrollBar().SetPosition(INT_MAX);
        Flush();
        const QImage shot = Grab(rig.panel);
        const QRect client = rig.panel.ClientRect();
        const QRect shown = rig.panel.ShownRect();
        const int f = scale / 100;
        for (int y = client.top(); y <= client.bottom(); y += 7)
            for (int x = client.left(); x <= client.right(); x += 5) {
                const int px = (x - shown.left()) / f, py = (y - shown.top()) / f;
                if (px >= picture.width() || py >= picture.height())
                    continue;
                QCOMPARE(shot.pixel(x, y), rig.source(QPointF(px, py)));
            }
        // The last pixel of the picture ends the view at the bottom right.
        QCOMPARE(shot.pixel(client.bottomRight()), rig.source(QPointF(picture.width() - 1, picture.height() - 1)));
    }

    // The zoom shown, announced when it changes: a fitted view's follows the window's size.
    void shownZoomFollowsAFittedView()
    {
        Rig rig({600, 400});
        rig.panel.SetFit(true);
        QCOMPARE(rig.panel.ShownZoom(), QSizeF(0.5, 0.5));
        int changes = 0;
        connect(&rig.panel, &TCustomSpecImagePanel::ShownZoomChanged, this, [&] { ++changes; });
        rig.panel.resize(150, 400);
        QCOMPARE(changes, 1);
        QCOMPARE(ZoomPercent(rig.panel.ShownZoom().width()), 25);
        rig.panel.resize(150, 300); // still 25 %
        QCOMPARE(changes, 1);
    }
};

QTEST_MAIN(ZoomTest)
#include "tst_zoom.moc"
