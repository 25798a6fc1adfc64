// A picture too large to hold, at 100 %: the panel shows its reduced decode and the region
// loader brings the full pixels of the part in view, grabbed from the offscreen panel at scroll
// positions, the latest of several quick scrolls winning.
#include "codec/Codec.h"
#include "codec/Region.h"
#include "imaging/ImgPanel.h"
#include "imaging/RegionView.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

using namespace imaging;

namespace {

constexpr int kWidth = 65535, kHeight = 4097; // a row of pixels beyond the pixel limit

// 1-bit gray: the byte at column c of row y is (c + y) & 255, so every place reads differently.
bool pixelAt(int x, int y) { return ((x / 8 + y) & 255) >> (7 - x % 8) & 1; }

bool writeHugePng(const QString& path)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    png_structp wr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(wr);
    png_init_io(wr, f);
    png_set_compression_level(wr, 1);
    png_set_IHDR(wr, info, kWidth, kHeight, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(wr, info);
    std::vector<png_byte> row((kWidth + 7) / 8);
    for (int y = 0; y < kHeight; ++y) {
        for (std::size_t c = 0; c < row.size(); ++c)
            row[c] = png_byte((c + std::size_t(y)) & 255);
        png_write_row(wr, row.data());
    }
    png_write_end(wr, nullptr);
    png_destroy_write_struct(&wr, &info);
    return std::fclose(f) == 0;
}

void Flush()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class RegionViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath("huge.png");
        QVERIFY(writeHugePng(path_));
        QVERIFY(codec::needsRegionReads(kWidth, kHeight));
    }

    void partInViewShowsFullPixels()
    {
        TSpecImagePanel panel;
        panel.resize(400, 300);
        codec::ReadContext box;
        box.fitWidth = 400;
        box.fitHeight = 300;
        codec::Bitmap reduced;
        QCOMPARE(codec::readpngfile(QFile::encodeName(path_).constData(), 0, false, reduced, &box),
                 codec::Status(codec::kOk));
        panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(reduced)));
        panel.SetScale(100);
        TRegionLoader loader(&panel, [this] { return TRegionLoader::Source{path_, 0}; });
        QSignalSpy read(&loader, &TRegionLoader::Read);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.Picture().width(), kWidth);
        // Quick scrolls: each paint asks for its part; only the last need arrive.
        for (const QPoint at : {QPoint(20000, 100), QPoint(41000, 2500), QPoint(kWidth - 500, kHeight - 400)}) {
            panel.HorzScrollBar().SetPosition(at.x());
            panel.VertScrollBar().SetPosition(at.y());
            panel.repaint();
            Flush();
        }
        const QRect visible = panel.VisiblePictureArea();
        QCOMPARE(visible.size(), panel.ClientRect().size());
        QTRY_VERIFY_WITH_TIMEOUT(panel.DetailArea().contains(visible), 30000);
        QVERIFY(!read.isEmpty());
        QCOMPARE(read.last().at(1).toInt(), int(codec::kOk));
        QTRY_VERIFY(!loader.Running());
        const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect client = panel.ClientRect();
        int wrong = 0;
        for (int y = 0; y < client.height(); ++y)
            for (int x = 0; x < client.width(); ++x) {
                const bool white = pixelAt(visible.x() + x, visible.y() + y);
                wrong += shot.pixel(client.x() + x, client.y() + y) != (white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        QCOMPARE(wrong, 0);
        // A scroll within the part read needs no read.
        const qsizetype reads = read.size();
        panel.HorzScrollBar().SetPosition(panel.HorzScrollBar().Position() - 50);
        panel.repaint();
        Flush();
        QTest::qWait(50);
        QCOMPARE(read.size(), reads);
        QVERIFY(!loader.Running());
    }

    // A picture that can be held whole is left to the full read.
    void pictureThatFitsIsNotReadInParts()
    {
        TSpecImagePanel panel;
        panel.resize(200, 150);
        codec::Bitmap small;
        QVERIFY(small.allocate(100, 80, 24));
        small.fullWidth = 1000;
        small.fullHeight = 800;
        panel.Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(small)));
        panel.SetScale(100);
        TRegionLoader loader(&panel, [this] { return TRegionLoader::Source{path_, 0}; });
        QSignalSpy needed(&panel, &TCustomSpecImagePanel::DetailNeeded);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        Flush();
        QVERIFY(!needed.isEmpty());
        QVERIFY(!loader.Running());
        QVERIFY(panel.DetailArea().isEmpty());
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

QTEST_MAIN(RegionViewTest)
#include "tst_region_view.moc"
