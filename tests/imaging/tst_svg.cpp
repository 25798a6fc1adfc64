// SVG drawings: their own size, rendering at two sizes with edges as sharp at ten times as at
// one (drawn, not scaled up), transparent parts on the background colour, and the panel loading
// one by its extension as it loads metafiles.
#include "imaging/CrPanel.h"
#include "imaging/SvgGraphic.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace imaging;

namespace {

// A red disc of radius 10 at (20, 15) on nothing, 40 x 30.
const char kDisc[] = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30' viewBox='0 0 40 30'>"
                     "<circle cx='20' cy='15' r='10' fill='#ff0000'/></svg>";

bool isRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }

} // namespace

class TestSvg : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

private slots:
    void renderedAtTwoSizes_data()
    {
        QTest::addColumn<int>("scale");
        QTest::newRow("own size") << 1;
        QTest::newRow("ten times") << 10;
    }
    void renderedAtTwoSizes()
    {
        QFETCH(int, scale);
        SvgGraphic g;
        QString error;
        QVERIFY2(g.loadFromData(kDisc, error), qPrintable(error));
        QCOMPARE(QSize(g.width(), g.height()), QSize(40, 30));
        const QColor background(0, 0, 255);
        const QImage img = g.render(QSize(40, 30) * scale, background);
        const int cx = 20 * scale, cy = 15 * scale, r = 10 * scale;
        QVERIFY(isRed(img.pixel(cx, cy)));
        QCOMPARE(img.pixel(1, 1), background.rgb());
        // Along a radius: full red up to one pixel inside the edge, background one pixel outside,
        // whatever the scale. A picture scaled up would blur the edge over `scale` pixels.
        QVERIFY(isRed(img.pixel(cx + r - 2, cy)));
        QCOMPARE(img.pixel(cx + r + 1, cy), background.rgb());
    }

    void viewBoxGivesTheSizeAndJunkFails()
    {
        SvgGraphic g;
        QString error;
        QVERIFY(g.loadFromData("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 64 16'/>", error));
        QCOMPARE(QSize(g.width(), g.height()), QSize(64, 16));
        SvgGraphic bad;
        QVERIFY(!bad.loadFromData("<svg xmlns=\"http://www.w3.org/2000/svg\"><circle", error));
        QVERIFY(!bad.loadFromData(QByteArray(100, '\x01'), error));
        QVERIFY(!error.isEmpty());
        QVERIFY(bad.empty());
    }

    // The panel takes .svg as it takes metafiles: the drawing, named by its extension, saved as
    // rendered on the panel's colour.
    void panelLoadsAndSaves()
    {
        TCrImagePanel panel;
        panel.resize(200, 150);
        panel.SetColor(QColor(0, 255, 0));
        TImageFileInfo info;
        QVERIFY(panel.LoadImageFile(write("disc.svg", kDisc), info).Ok());
        QCOMPARE(int(info.Kind), int(ikSvg));
        QCOMPARE(info.FormatName, QString("SVG"));
        const QString out = dir_.filePath("disc.png");
        QCOMPARE(panel.SaveImageFile(info, out, ikPng, ColorDepthOption::TrueColor, 0, 0).Result, TResult::rsDone);
        const QImage saved(out);
        QCOMPARE(saved.size(), QSize(40, 30));
        QVERIFY(isRed(saved.pixel(20, 15)));
        QCOMPARE(saved.pixel(1, 1), qRgb(0, 255, 0));
        const TResult junk = panel.LoadImageFile(write("junk.svg", "not a drawing"), info);
        QVERIFY(!junk.Ok());
        QVERIFY(!junk.Text.isEmpty());
    }
};

QTEST_MAIN(TestSvg)
#include "tst_svg.moc"
