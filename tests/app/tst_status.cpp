// The status bar's texts composed from the facts of a picture, without a window.
#include "app/StatusText.h"
#include "config/MessageTable.h"

#include <QTest>

using namespace app;

Q_DECLARE_METATYPE(app::StatusFacts)

class TestStatus : public QObject {
    Q_OBJECT
private slots:

    void colorDepth_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 bit") << 1 << "2 colors";
        QTest::newRow("4 bits") << 4 << "16 colors";
        QTest::newRow("8 bits") << 8 << "256 colors";
        QTest::newRow("16 bits") << 16 << "65536 colors";
        QTest::newRow("24 bits") << 24 << "True color";
        QTest::newRow("32 bits") << 32 << "True color";
        QTest::newRow("no bits") << 0 << "0 colors";
        QTest::newRow("negative") << -3 << "0 colors";
    }
    void colorDepth()
    {
        QFETCH(int, bits);
        QFETCH(QString, text);
        QCOMPARE(ColorDepthText(ColorCountForBits(bits)), text);
    }

    void gifAttributes_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("off");
        QTest::addColumn<QString>("text");
        QTest::newRow("all three, animating")
            << true << true << 12 << 3 << false << "Transparent,  Interlaced,  Animated, 12 frames";
        QTest::newRow("all three, animation off")
            << true << true << 12 << 3 << true << "Transparent,  Interlaced,  Animated, 3 of 12 frames";
        QTest::newRow("interlaced still") << false << true << 1 << 1 << true << "Interlaced";
        QTest::newRow("transparent still") << true << false << 1 << 1 << false << "Transparent";
        QTest::newRow("transparent animated") << true << false << 2 << 1 << false << "Transparent,  Animated, 2 frames";
        QTest::newRow("animated only, off") << false << false << 5 << 5 << true << "Animated, 5 of 5 frames";
        QTest::newRow("plain") << false << false << 1 << 1 << false << "";
    }
    void gifAttributes()
    {
        QFETCH(bool, transparent);
        QFETCH(bool, interlaced);
        QFETCH(int, frames);
        QFETCH(int, current);
        QFETCH(bool, off);
        QFETCH(QString, text);
        QCOMPARE(GifAttributesText(transparent, interlaced, frames > 1, frames, current, off), text);
    }

    void formatMessageFillsOnlyNumbers()
    {
        QCOMPARE(FormatMessage(", %d of %d pages", {2, 3}), QStringLiteral(", 2 of 3 pages"));
        // A stray %s or a missing argument is left as text, never read from nowhere.
        QCOMPARE(FormatMessage("%s and %d and %d", {7}), QStringLiteral("%s and 7 and %d"));
        QCOMPARE(FormatMessage("%d%d", {1, 2}), QStringLiteral("12"));
    }

    void compose_data()
    {
        QTest::addColumn<StatusFacts>("facts");
        QTest::addColumn<QStringList>("panels");
        QTest::addColumn<bool>("bold");

        StatusFacts none;
        QTest::newRow("nothing open") << none << QStringList{"", "", "", ""} << true;
        StatusFacts failed;
        failed.fileName = "/p/broken.jpg";
        QTest::newRow("failed load") << failed << QStringList{"Error loading image", "", "", ""} << true;
        failed.loadError = "The file is truncated";
        QTest::newRow("failed load, with the reason")
            << failed << QStringList{"Error loading image: the file is truncated", "", "", ""} << true;
        failed.loadError = "EPS pictures need Ghostscript, which is not installed";
        QTest::newRow("reason opening with an abbreviation")
            << failed
            << QStringList{"Error loading image: EPS pictures need Ghostscript, which is not installed", "", "", ""}
            << true;
        failed.loadError = "Ghostscript took too long to render the EPS picture";
        QTest::newRow("reason opening with a name")
            << failed
            << QStringList{"Error loading image: Ghostscript took too long to render the EPS picture", "", "", ""}
            << true;

        StatusFacts jpeg;
        jpeg.fileName = "/p/photo.jpg";
        jpeg.kind = 2;
        jpeg.width = 640;
        jpeg.height = 480;
        jpeg.bits = 24;
        jpeg.formatName = "JPEG";
        jpeg.description = "None";
        QTest::newRow("jpeg") << jpeg << QStringList{"photo.jpg", "640x480, True color", "JPEG", ""} << false;
        jpeg.truncated = true;
        QTest::newRow("truncated jpeg") << jpeg << QStringList{"photo.jpg", "640x480, True color", "truncated JPEG", ""}
                                        << false;
        jpeg.truncated = false;
        jpeg.profileBroken = true;
        jpeg.description = "Baseline";
        QTest::newRow("broken profile") << jpeg
                                        << QStringList{"photo.jpg", "640x480, True color", "JPEG",
                                                       "Baseline, broken color profile ignored"}
                                        << false;
        jpeg.profileBroken = false;
        jpeg.description = "None";

        StatusFacts bmp = jpeg;
        bmp.fileName = "/p/pal.bmp";
        bmp.kind = 0;
        bmp.bits = 8;
        bmp.formatName = "BMP";
        bmp.description = " RLE8 ";
        QTest::newRow("bmp 8 bit") << bmp << QStringList{"pal.bmp", "640x480, 256 colors", "BMP", " RLE8 "} << false;

        StatusFacts tif = jpeg;
        tif.fileName = "/p/pages.tif";
        tif.kind = kKindTiff;
        tif.formatName = "TIFF";
        tif.description = "LZW";
        tif.pageCount = 3;
        tif.pageNumber = 1;
        QTest::newRow("tiff lzw page 2") << tif
                                         << QStringList{"pages.tif", "640x480, True color", "TIFF", "LZW, 2 of 3 pages"}
                                         << false;
        tif.description = "none";
        QTest::newRow("tiff plain page 2")
            << tif << QStringList{"pages.tif", "640x480, True color", "TIFF", ", 2 of 3 pages"} << false;
        // The page text alone keeps its comma: the description it follows is left out, not the text.
        tif.pageCount = 4;
        tif.pageNumber = 3;
        QTest::newRow("tiff plain, last of 4")
            << tif << QStringList{"pages.tif", "640x480, True color", "TIFF", ", 4 of 4 pages"} << false;
        tif.pageCount = 1;
        tif.pageNumber = 0;
        QTest::newRow("tiff single page")
            << tif << QStringList{"pages.tif", "640x480, True color", "TIFF", ""} << false;

        StatusFacts gif;
        gif.fileName = "/p/anim.gif";
        gif.kind = 1;
        gif.type = PictureType::Gif;
        gif.width = 100;
        gif.height = 50;
        gif.gifColors = 64;
        gif.gifVersion = "GIF89a";
        gif.frameCount = 4;
        gif.currentFrame = 2;
        gif.animate = false;
        QTest::newRow("gif animation off")
            << gif << QStringList{"anim.gif", "100x50, 64 colors", "GIF89a", "Animated, 3 of 4 frames"} << false;
        gif.animate = true;
        gif.gifVersion = "GIF90z";
        QTest::newRow("gif animating, odd version")
            << gif << QStringList{"anim.gif", "100x50, 64 colors", "GIF-?", "Animated, 4 frames"} << false;
        gif.gifVersion = "GIF89a";
        gif.transparent = true;
        gif.truncated = true;
        QTest::newRow("gif cut off, transparent")
            << gif
            << QStringList{"anim.gif", "100x50, 64 colors", "truncated GIF89a", "Transparent,  Animated, 4 frames"}
            << false;

        StatusFacts cur;
        cur.fileName = "/p/arrow.cur";
        cur.kind = kKindCursor;
        cur.width = 32;
        cur.height = 32;
        cur.bits = 4;
        cur.formatName = "CUR";
        cur.description = "ignored";
        QTest::newRow("cursor bitmap") << cur << QStringList{"arrow.cur", "32x32", "CUR", ""} << false;
        StatusFacts ico = cur;
        ico.kind = 9;
        ico.type = PictureType::Other;
        ico.formatName = "ICO";
        QTest::newRow("icon") << ico << QStringList{"arrow.cur", "32x32", "ICO", ""} << false;
    }
    void compose()
    {
        QFETCH(StatusFacts, facts);
        QFETCH(QStringList, panels);
        QFETCH(bool, bold);
        const StatusTexts t = ComposeStatus(facts);
        QCOMPARE(QStringList(t.panel.begin(), t.panel.end()), panels);
        QCOMPARE(t.bold, bold);
    }

    void panelWidths()
    {
        QCOMPARE(StatusPanelWidths(880), (std::array<int, 4>{440, 125, 60, 255}));
        QCOMPARE(StatusPanelWidths(300)[0], 0);
    }
};

QTEST_GUILESS_MAIN(TestStatus)
#include "tst_status.moc"
