// The view-mode arithmetic of the scrolling image panel, without a window.
#include "imaging/PanelGeometry.h"

#include <QTest>

#include <climits>

using namespace imaging;

Q_DECLARE_METATYPE(imaging::ViewModes)
Q_DECLARE_METATYPE(imaging::ScrollCommand)

namespace {
ViewModes Modes(const char* letters)
{
    // s stretch, f fit, t tile, c center, n no AutoScroll
    ViewModes m;
    for (const char* p = letters; *p; ++p) {
        switch (*p) {
        case 's': m.stretch = true; break;
        case 'f': m.fit = true; break;
        case 't': m.tile = true; break;
        case 'c': m.center = true; break;
        case 'n': m.autoScroll = false; break;
        }
    }
    return m;
}
} // namespace

class GeometryTest : public QObject {
    Q_OBJECT
private slots:
    void scaledSize_data();
    void scaledSize();
    void imageRect_data();
    void imageRect();
    void bars_data();
    void bars();
    void positions();
    void scrollTarget_data();
    void scrollTarget();
};

void GeometryTest::scaledSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("expected");
    QTest::newRow("301 at 50: 150.5 rounds down to even") << 301 << 50 << 150;
    QTest::newRow("303 at 50: 151.5 rounds up to even") << 303 << 50 << 152;
    QTest::newRow("1 at 50: 0.5 gives 0") << 1 << 50 << 0;
    QTest::newRow("7 at 150: 10.5 gives 10") << 7 << 150 << 10;
    QTest::newRow("101 at 33: 33.33 gives 33") << 101 << 33 << 33;
    QTest::newRow("102 at 33: 33.66 gives 34") << 102 << 33 << 34;
    QTest::newRow("unscaled") << 6000 << 100 << 6000;
    QTest::newRow("negative zoom gives nothing") << 100 << -50 << 0;
    QTest::newRow("huge zoom stays in range") << 65535 << INT_MAX << INT_MAX / 4;
}

void GeometryTest::scaledSize()
{
    QFETCH(int, size);
    QFETCH(int, scale);
    QFETCH(int, expected);
    QCOMPARE(ScaledSize(size, scale), expected);
}

void GeometryTest::imageRect_data()
{
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QSize>("visible");
    QTest::addColumn<ViewModes>("modes");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("fit 1000x10 into 100 wide")
        << QSize(1000, 10) << QSize(100, 100) << Modes("f") << QRect(0, 0, 100, 1);
    QTest::newRow("fit never enlarges") << QSize(50, 40) << QSize(200, 200) << Modes("f") << QRect(0, 0, 50, 40);
    QTest::newRow("fit tall picture") << QSize(10, 1000) << QSize(100, 100) << Modes("f") << QRect(0, 0, 1, 100);
    QTest::newRow("fit to 0 becomes 1") << QSize(1000, 1) << QSize(10, 10) << Modes("f") << QRect(0, 0, 10, 1);
    QTest::newRow("fit centred") << QSize(400, 100) << QSize(200, 200) << Modes("fc") << QRect(0, 75, 200, 50);
    QTest::newRow("stretch fit 50x100 in 200x200")
        << QSize(50, 100) << QSize(200, 200) << Modes("sf") << QRect(0, 0, 100, 200);
    QTest::newRow("stretch fit centred") << QSize(50, 100) << QSize(200, 200) << Modes("sfc") << QRect(50, 0, 100, 200);
    QTest::newRow("stretch fit shrinks too")
        << QSize(400, 100) << QSize(200, 200) << Modes("sf") << QRect(0, 0, 200, 50);
    QTest::newRow("stretch alone distorts")
        << QSize(50, 100) << QSize(200, 150) << Modes("sc") << QRect(0, 0, 200, 150);
    QTest::newRow("tile takes the visible area")
        << QSize(30, 20) << QSize(200, 150) << Modes("tc") << QRect(0, 0, 200, 150);
    QTest::newRow("center smaller picture") << QSize(50, 40) << QSize(200, 100) << Modes("c") << QRect(75, 30, 50, 40);
    QTest::newRow("center wider picture keeps left 0")
        << QSize(300, 40) << QSize(200, 100) << Modes("c") << QRect(0, 30, 300, 40);
    QTest::newRow("no center: top left") << QSize(50, 40) << QSize(200, 100) << Modes("") << QRect(0, 0, 50, 40);
    QTest::newRow("empty picture with fit") << QSize(0, 0) << QSize(200, 100) << Modes("sfc") << QRect(100, 50, 0, 0);
    QTest::newRow("flat picture with stretch fit")
        << QSize(10, 0) << QSize(200, 100) << Modes("sf") << QRect(0, 0, 10, 0);
}

void GeometryTest::imageRect()
{
    QFETCH(QSize, scaled);
    QFETCH(QSize, visible);
    QFETCH(ViewModes, modes);
    QFETCH(QRect, expected);
    QCOMPARE(ImageRect(scaled, visible, modes), expected);
}

void GeometryTest::bars_data()
{
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<ViewModes>("modes");
    QTest::addColumn<bool>("horzAllowed");
    QTest::addColumn<bool>("vertAllowed");
    QTest::addColumn<bool>("horz");
    QTest::addColumn<bool>("vert");
    QTest::addColumn<QSize>("visible");
    // A 100x100 client area and bars 16 thick throughout.
    QTest::newRow("fits") << QSize(100, 100) << Modes("") << true << true << false << false << QSize(100, 100);
    QTest::newRow("wide only") << QSize(200, 50) << Modes("") << true << true << true << false << QSize(100, 84);
    QTest::newRow("wide picture makes room for a vertical bar")
        << QSize(200, 90) << Modes("") << true << true << true << true << QSize(84, 84);
    QTest::newRow("tall picture brings the horizontal bar back")
        << QSize(90, 200) << Modes("") << true << true << true << true << QSize(84, 84);
    QTest::newRow("tall only") << QSize(50, 200) << Modes("") << true << true << false << true << QSize(84, 100);
    QTest::newRow("tile never has bars") << QSize(5000, 5000) << Modes("t") << true << true << false << false
                                         << QSize(100, 100);
    QTest::newRow("fit never has bars") << QSize(5000, 5000) << Modes("f") << true << true << false << false
                                        << QSize(100, 100);
    QTest::newRow("stretch never has bars")
        << QSize(5000, 5000) << Modes("s") << true << true << false << false << QSize(100, 100);
    QTest::newRow("AutoScroll off") << QSize(5000, 5000) << Modes("n") << true << true << false << false
                                    << QSize(100, 100);
    QTest::newRow("horizontal bar not allowed")
        << QSize(200, 200) << Modes("") << false << true << false << true << QSize(84, 100);
    QTest::newRow("vertical bar not allowed")
        << QSize(90, 200) << Modes("") << true << false << false << false << QSize(100, 100);
}

void GeometryTest::bars()
{
    QFETCH(QSize, scaled);
    QFETCH(ViewModes, modes);
    QFETCH(bool, horzAllowed);
    QFETCH(bool, vertAllowed);
    const BarDecision d = DecideBars(QSize(100, 100), scaled, modes, horzAllowed, vertAllowed, 16);
    QTEST(d.horzNeeded, "horz");
    QTEST(d.vertNeeded, "vert");
    QTEST(d.visible, "visible");
}

void GeometryTest::positions()
{
    QCOMPARE(MaxPosition(500, 100, true), 400);
    QCOMPARE(MaxPosition(50, 100, true), 0);
    QCOMPARE(MaxPosition(500, 100, false), 0);
    QCOMPARE(ClampPosition(900, 400), 400);
    QCOMPARE(ClampPosition(-5, 400), 0);
    QCOMPARE(ClampPosition(7, 0), 0);
    QCOMPARE(ClampPosition(INT_MIN, 400), 0);
}

void GeometryTest::scrollTarget_data()
{
    QTest::addColumn<ScrollCommand>("command");
    QTest::addColumn<bool>("tracking");
    QTest::addColumn<int>("expected");
    // position 100, increment 8, page 50, maximum 400, thumb at 230
    QTest::newRow("line back") << ScrollCommand::LineBack << false << 92;
    QTest::newRow("line forward") << ScrollCommand::LineForward << false << 108;
    QTest::newRow("page back") << ScrollCommand::PageBack << false << 50;
    QTest::newRow("page forward") << ScrollCommand::PageForward << false << 150;
    QTest::newRow("thumb released") << ScrollCommand::ThumbPosition << false << 230;
    QTest::newRow("thumb dragged, tracking") << ScrollCommand::ThumbTrack << true << 230;
    QTest::newRow("thumb dragged, no tracking") << ScrollCommand::ThumbTrack << false << 100;
    QTest::newRow("top") << ScrollCommand::Top << false << 0;
    QTest::newRow("bottom") << ScrollCommand::Bottom << false << 400;
    QTest::newRow("end of scroll") << ScrollCommand::EndScroll << false << 100;
}

void GeometryTest::scrollTarget()
{
    QFETCH(ScrollCommand, command);
    QFETCH(bool, tracking);
    QTEST(ScrollTarget(command, 100, 8, 50, 400, 230, tracking), "expected");
}

QTEST_APPLESS_MAIN(GeometryTest)
#include "tst_geometry.moc"
