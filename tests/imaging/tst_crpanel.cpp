// The codec picture panel: loading by extension and by probe, the info it fills, failures and
// their reasons, truncated files, saving with and without resizing, the turn commands, the
// TIFF page commands, the busy cursor, and painting while a slow load runs.
#include "codec/Colour.h"
#include "codec/EpsRender.h"
#include "imaging/CrPanel.h"
#include "imaging/GifImage.h"

#include "GifFixture.h"
#include "MetafileFixture.h"
#include "tests/platform/Files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace imaging;

namespace {

// A 24-bit picture whose left half is red and right half blue.
codec::Bitmap halves(int w, int h)
{
    codec::Bitmap b;
    b.allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.row(y) + 3 * x;
            p[0] = x < w / 2 ? 255 : 0;
            p[2] = x < w / 2 ? 0 : 255;
        }
    return b;
}

bool writeFile(const codec::Bitmap& bmp, const QString& path, ImageKind kind, bool append = false)
{
    TWriteOptions options;
    options.TIFFCompression = coLZW;
    options.TIFFAppend = append;
    QString error;
    return WriteImage(bmp, path, kind, ColorDepthOption::TrueColor, 24, options, error);
}

// A 4x4 32-bit icon: the left half transparent, the right half opaque green.
QByteArray iconBytes()
{
    QByteArray d;
    auto u16 = [&](int v) { d.append(char(v & 255)).append(char((v >> 8) & 255)); };
    auto u32 = [&](quint32 v) {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    };
    u16(0);
    u16(1);
    u16(1); // directory: one icon
    d.append(char(4)).append(char(4)).append(char(0)).append(char(0));
    u16(1);
    u16(32);
    u32(40 + 64 + 16);
    u32(22); // entry
    u32(40);
    u32(4);
    u32(8);
    u16(1);
    u16(32); // header (height counts the mask)
    for (int i = 0; i < 6; ++i)
        u32(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool opaque = x >= 2;
            d.append(char(0)).append(char(opaque ? 255 : 0)).append(char(0)).append(char(opaque ? 255 : 0));
        }
    for (int y = 0; y < 4; ++y) {
        d.append(char(0xC0));
        d.append(3, char(0));
    } // mask: left two set
    return d;
}

// Two 100 x 100 frames, the second of noise so that its data spans many blocks; cut names where
// the file ends: "whole", "no trailer" (a file that ends between records), or "in frame 2" (half
// of the second frame's data). Gives the bytes, or nothing when the fixture cannot be written.
QByteArray twoFrameGif(const QString& scratch, const QString& cut)
{
    const QRect screen(0, 0, 100, 100);
    giffixture::Frame noise = giffixture::solid(screen, 0);
    std::uint32_t seed = 12345;
    for (GifPixelType& index : noise.indices) {
        seed = seed * 1103515245u + 12345u;
        index = GifPixelType((seed >> 16) & 3u);
    }
    const QList<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    if (!giffixture::write(scratch, 100, 100, palette, {giffixture::solid(screen, 1)}))
        return {};
    const qsizetype firstEnds = getFile(scratch).size() - 1; // where the second frame begins
    if (!giffixture::write(scratch, 100, 100, palette, {giffixture::solid(screen, 1), noise}))
        return {};
    QByteArray bytes = getFile(scratch);
    if (cut == QLatin1String("no trailer"))
        bytes.chop(1);
    else if (cut == QLatin1String("in frame 2"))
        bytes.truncate((firstEnds + bytes.size()) / 2);
    return bytes;
}

} // namespace

namespace {

// Counts the paint events of the widget it filters.
struct PaintCounter : QObject {
    int& count;
    explicit PaintCounter(int& c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

class TestCrPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writerOptionsAtCreation();
    void jpegNamedJpegLoadsByProbe();
    void gifLoadsThroughTheDecoderWithTheProbesFacts();
    void gifTheProbeRefusesIsNotLoaded();
    void failedReadLeavesAnEmptyPictureAndInfo();
    void cutOffGifKeepsItsFramesAndSaysSo_data();
    void cutOffGifKeepsItsFramesAndSaysSo();
    void cutOffJpegSaysSo();
    void metafileGetsItsExtensionAndTwentyFourBits();
    void openRefusesEmptyAndMissingPaths();
    void busyCursorAboveThirtyThousandBytes_data();
    void busyCursorAboveThirtyThousandBytes();
    void saveResizesOnlyWithBothSides_data();
    void saveResizesOnlyWithBothSides();
    void reducedBitmapIsSavedAndTurnedAtFullSize();
    void fullPixelsReadWhileThePanelPaints();
    void correctedPictureIsSavedAsStored();
    void iconIsSavedOnTheBackgroundColour();
    void gifIsSavedAsItsOwnCurrentFrame();
    void emptyGraphicWritesNothing();
    void writeFailureGivesTheReason();
    void turnsOnlyTurnBitmaps_data();
    void turnsOnlyTurnBitmaps();
    void tiffPagesAreReadAndStepped();
    void slowLoadKeepsPainting();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Saves what the panel shows as file name and reads it back; null when either fails.
    QImage savedPicture(const TImageFileInfo& info, const QString& name, ImageKind kind,
                        ColorDepthOption depth = ColorDepthOption::TrueColor, int width = 0, int height = 0);
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TCrImagePanel> panel_;
};

QImage TestCrPanel::savedPicture(const TImageFileInfo& info, const QString& name, ImageKind kind,
                                 ColorDepthOption depth, int width, int height)
{
    const QString out = path(name);
    if (panel_->SaveImageFile(info, out, kind, depth, width, height).Result != TResult::rsDone)
        return {};
    codec::Bitmap back;
    QString error;
    if (!ReadImage(out, back, false, 0, error))
        return {};
    return ImageOfBitmap(back).copy();
}

void TestCrPanel::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    panel_ = std::make_unique<TCrImagePanel>();
    panel_->resize(120, 100);
    panel_->SetColor(QColor(200, 10, 10));
}

void TestCrPanel::cleanup()
{
    panel_.reset();
    dir_.reset();
}

void TestCrPanel::writerOptionsAtCreation()
{
    QVERIFY(panel_->Dither());
    QCOMPARE(panel_->JPEGQuality(), 80);
    QCOMPARE(panel_->JPEGSmooth(), 0);
    QVERIFY(!panel_->PNGInterlaced());
    QCOMPARE(panel_->TIFFCompression(), coLZW);
    QVERIFY(!panel_->TIFFAppend());
    QCOMPARE(panel_->TIFFPageNumber(), 0);
    panel_->SetJPEGQuality(130);
    QCOMPARE(panel_->JPEGQuality(), 100);
}

void TestCrPanel::jpegNamedJpegLoadsByProbe()
{
    const QString file = path(QStringLiteral("photo.jpeg"));
    QVERIFY(writeFile(halves(32, 16), file, ikJpg));
    TImageFileInfo info;
    panel_->LoadImageFile(file, info);
    QCOMPARE(int(info.Kind), int(ikJpg));
    QCOMPARE(info.FormatName, QStringLiteral("JPEG"));
    QCOMPARE(info.FileName, file);
    QCOMPARE(info.Bits, 24);
    QVERIFY(panel_->Picture().bitmap());
    QCOMPARE(panel_->Picture().width(), 32);
}

void TestCrPanel::gifLoadsThroughTheDecoderWithTheProbesFacts()
{
    const QString file = path(QStringLiteral("anim.gif"));
    QVERIFY(giffixture::write(file, 6, 4, {qRgb(0, 0, 0), qRgb(255, 0, 0)},
                              {giffixture::solid({0, 0, 6, 4}, 1), giffixture::solid({0, 0, 2, 2}, 0)}));
    TImageFileInfo info;
    QSignalSpy change(panel_.get(), &TgImagePanel::OnChange);
    panel_->LoadImageFile(file, info);
    QVERIFY(panel_->GifPicture());
    QCOMPARE(panel_->GifPicture()->frameCount(), 2);
    QVERIFY(change.count() >= 1);
    QCOMPARE(int(info.Kind), int(ikGif));
    QCOMPARE(info.FormatName, QStringLiteral("GIF"));
    QVERIFY(info.Bits >= 1 && info.Bits <= 8);
}

void TestCrPanel::gifTheProbeRefusesIsNotLoaded()
{
    // giflib takes any "GIF" signature; the probe knows only 87a and 89a, and it decides.
    const QString good = path(QStringLiteral("good.gif"));
    QVERIFY(giffixture::write(good, 2, 2, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, {giffixture::solid({0, 0, 2, 2}, 1)}));
    QByteArray bytes = getFile(good);
    bytes.replace(0, 6, "GIF89i");
    const QString odd = path(QStringLiteral("odd.gif"));
    QVERIFY(putFile(odd, bytes));
    TImageFileInfo info;
    panel_->LoadImageFile(good, info);
    const TResult r = panel_->LoadImageFile(odd, info);
    QVERIFY(!r.Ok());
    QCOMPARE(r.Text, CodecErrorText(codec::kNotRecognized));
    QVERIFY(panel_->Picture().empty()); // not the good GIF that was shown before
    QVERIFY(info.IsEmpty());
    QCOMPARE(info.FileName, odd);
    QCOMPARE(info.LoadError, r.Text);
}

void TestCrPanel::failedReadLeavesAnEmptyPictureAndInfo()
{
    const QString bmp = path(QStringLiteral("a.bmp"));
    QVERIFY(writeFile(halves(8, 8), bmp, ikBmp));
    TImageFileInfo info;
    QVERIFY(panel_->LoadImageFile(bmp, info).Ok());
    QVERIFY(info.LoadError.isEmpty());
    QVERIFY(!panel_->Picture().empty());
    const QString bad = path(QStringLiteral("bad.png"));
    QVERIFY(putFile(bad, QByteArray(500, 'x')));
    QVERIFY(!OpenImageFile(*panel_, bad, info));
    QVERIFY(panel_->Picture().empty());
    QVERIFY(info.IsEmpty());
    QCOMPARE(info.FileName, bad);
    QVERIFY(info.FormatName.isEmpty());
    QCOMPARE(info.Bits, 0);
    QCOMPARE(info.LoadError, QStringLiteral("Zero width or height of image"));
    // A PNG cut inside its header: the probe takes it, the reader says why it fails.
    QVERIFY(writeFile(halves(8, 8), path(QStringLiteral("whole.png")), ikPng));
    const QByteArray png = getFile(path(QStringLiteral("whole.png"))).left(40);
    QVERIFY(putFile(bad, png));
    const TResult r = panel_->LoadImageFile(bad, info);
    QVERIFY(!r.Ok());
    QVERIFY2(!r.Text.isEmpty() && r.Text == info.LoadError, qPrintable(r.Text));
}

void TestCrPanel::cutOffGifKeepsItsFramesAndSaysSo_data()
{
    QTest::addColumn<QString>("cut");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("whole") << "whole" << false;
    QTest::newRow("no trailer: nothing begun is lost") << "no trailer" << false;
    QTest::newRow("cut in the second frame") << "in frame 2" << true;
}

void TestCrPanel::cutOffGifKeepsItsFramesAndSaysSo()
{
    QFETCH(QString, cut);
    QFETCH(bool, truncated);
    const QByteArray bytes = twoFrameGif(path(QStringLiteral("scratch.gif")), cut);
    QVERIFY(!bytes.isEmpty());
    const QString file = path(QStringLiteral("cut.gif"));
    QVERIFY(putFile(file, bytes));
    TImageFileInfo info;
    QVERIFY(OpenImageFile(*panel_, file, info));
    QCOMPARE(info.Truncated, truncated);
    QVERIFY(panel_->GifPicture());
    QCOMPARE(panel_->GifPicture()->frameCount(), 2); // the cut frame keeps the rows it has
    QCOMPARE(QColor(panel_->FrameImage(0).pixel(20, 20)), QColor(255, 0, 0));
    TImageFileInfo none;
    none.Truncated = true;
    none.Clear();
    QVERIFY(!none.Truncated);
}

// The JPEG reader flags a file that ends inside its scan; the record carries the flag on, and
// the picture shows what was decoded.
void TestCrPanel::cutOffJpegSaysSo()
{
    codec::Bitmap noise;
    QVERIFY(noise.allocate(256, 256, 24));
    std::uint32_t seed = 99;
    for (std::uint8_t& byte : noise.pixels) {
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 16);
    }
    const QString whole = path(QStringLiteral("whole.jpg"));
    QVERIFY(writeFile(noise, whole, ikJpg));
    const QString file = path(QStringLiteral("cut.jpg"));
    const QByteArray bytes = getFile(whole);
    QVERIFY(putFile(file, bytes.left(bytes.size() / 2)));
    TImageFileInfo info;
    QVERIFY(OpenImageFile(*panel_, file, info));
    QVERIFY(info.Truncated);
    QCOMPARE(panel_->Picture().width(), 256);
    QVERIFY(panel_->LoadImageFile(whole, info).Ok());
    QVERIFY(!info.Truncated);
}

void TestCrPanel::metafileGetsItsExtensionAndTwentyFourBits()
{
    const QString file = path(QStringLiteral("drawing.wmf"));
    QVERIFY(putFile(file, fixture::Wmf().build(QRect(0, 0, 1440, 720), 1440)));
    TImageFileInfo info;
    panel_->LoadImageFile(file, info);
    QCOMPARE(info.FormatName, QStringLiteral("WMF"));
    QCOMPARE(info.Bits, 24);
    QVERIFY(info.Description.isEmpty());
    QCOMPARE(int(info.Kind), int(ikWmf));
    QCOMPARE(panel_->Picture().graphic()->kind(), GraphicKind::Metafile);
    QVERIFY(!panel_->Rotate90(info)); // not a bitmap
    // Saved as shown: at its display size, here its own 96 x 48, on the panel's colour.
    const QImage img = savedPicture(info, QStringLiteral("drawing.bmp"), ikBmp, ColorDepthOption::Automatic);
    QCOMPARE(img.size(), QSize(96, 48));
    QCOMPARE(QColor(img.pixel(10, 10)), panel_->Color());
}

void TestCrPanel::openRefusesEmptyAndMissingPaths()
{
    TImageFileInfo info;
    QVERIFY(!OpenImageFile(*panel_, QString(), info));
    QVERIFY(!OpenImageFile(*panel_, path(QStringLiteral("missing.png")), info));
    const QString cur = path(QStringLiteral("broken.cur"));
    QVERIFY(putFile(cur, QByteArray(40, '\1')));
    QVERIFY(!OpenImageFile(*panel_, cur, info));
    QCOMPARE(info.LoadError, QStringLiteral("Error loading cursor!"));
}

void TestCrPanel::busyCursorAboveThirtyThousandBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("busy");
    QTest::newRow("30000") << 30000 << true << false;
    QTest::newRow("30001") << 30001 << true << true;
    QTest::newRow("30001, failing") << 30001 << false << true;
}

void TestCrPanel::busyCursorAboveThirtyThousandBytes()
{
    QFETCH(int, size);
    QFETCH(bool, valid);
    QFETCH(bool, busy);
    const QString file = path(QStringLiteral("padded.gif"));
    QByteArray bytes;
    if (valid) {
        QVERIFY(giffixture::write(file, 4, 4, {qRgb(0, 0, 0), qRgb(0, 255, 0)}, {giffixture::solid({0, 0, 4, 4}, 1)}));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    } else {
        bytes = "GIF89a";
    }
    bytes.append(size - bytes.size(), '\0'); // after the trailer: ignored by the decoder
    QVERIFY(putFile(file, bytes));
    QCOMPARE(QFileInfo(file).size(), qint64(size));
    bool sawBusy = false;
    bool loading = false;
    // The cursor is looked at while the load runs: when the holder takes the new picture.
    connect(&panel_->Picture(), &PictureHolder::changed, this, [&] {
        loading = true;
        sawBusy = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    });
    TImageFileInfo info;
    QCOMPARE(OpenImageFile(*panel_, file, info), valid);
    if (valid) {
        QVERIFY(loading);
        QCOMPARE(sawBusy, busy);
    }
    QVERIFY(!QGuiApplication::overrideCursor()); // restored on every path
}

void TestCrPanel::saveResizesOnlyWithBothSides_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("written");
    QTest::newRow("0 x 0") << 0 << 0 << QSize(40, 30);
    QTest::newRow("0 x 300") << 0 << 300 << QSize(40, 30);
    QTest::newRow("300 x 0") << 300 << 0 << QSize(40, 30);
    QTest::newRow("20 x 60") << 20 << 60 << QSize(20, 60);
}

void TestCrPanel::saveResizesOnlyWithBothSides()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, written);
    const QString src = path(QStringLiteral("src.bmp"));
    QVERIFY(writeFile(halves(40, 30), src, ikBmp));
    TImageFileInfo info;
    panel_->LoadImageFile(src, info);
    const QImage img = savedPicture(info, QStringLiteral("out.png"), ikPng, ColorDepthOption::Automatic, width, height);
    QCOMPARE(img.size(), written);
    // Good resampling keeps the halves apart: red on the left, blue on the right.
    QCOMPARE(QColor(img.pixel(1, written.height() / 2)), QColor(255, 0, 0));
    QCOMPARE(QColor(img.pixel(written.width() - 2, written.height() / 2)), QColor(0, 0, 255));
}

// The main window may show a picture decoded at the size of the view; saving or turning it must
// still work on every pixel of the file.
void TestCrPanel::reducedBitmapIsSavedAndTurnedAtFullSize()
{
    const QString src = path(QStringLiteral("big.bmp"));
    QVERIFY(writeFile(halves(40, 30), src, ikBmp));
    TImageFileInfo info;
    panel_->LoadImageFile(src, info);
    codec::Bitmap small = halves(10, 8);
    small.fullWidth = 40;
    small.fullHeight = 30;
    panel_->Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(small)));
    QVERIFY(panel_->Picture().bitmap()->reduced());
    const QImage img = savedPicture(info, QStringLiteral("saved.bmp"), ikBmp);
    QCOMPARE(img.size(), QSize(40, 30));
    QCOMPARE(QColor(img.pixel(38, 2)), QColor(0, 0, 255));
    QVERIFY(panel_->Picture().bitmap()->reduced()); // the view keeps what it shows
    QVERIFY(panel_->Rotate90(info));
    QVERIFY(!panel_->Picture().bitmap()->reduced());
    QCOMPARE(panel_->Picture().bitmap()->pixelSize(), QSize(30, 40));
}

// The full pixels of a reduced picture come off the window's thread: a file whose data waits
// (a FIFO fed from a timer of this thread) is turned at full size, and the panel paints
// meanwhile. Were the read on this thread, the timer would never fire and the read never end.
void TestCrPanel::fullPixelsReadWhileThePanelPaints()
{
    std::signal(SIGPIPE, SIG_IGN); // the probe may close the FIFO before all is written
    const QString real = path(QStringLiteral("real.bmp"));
    QVERIFY(writeFile(halves(40, 30), real, ikBmp));
    QFile file(real);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    file.close();
    const QString fifo = path(QStringLiteral("waiting.bmp"));
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    TImageFileInfo info;
    panel_->LoadImageFile(real, info);
    info.FileName = fifo;
    codec::Bitmap small = halves(10, 8);
    small.fullWidth = 40;
    small.fullHeight = 30;
    panel_->Picture().setGraphic(std::make_unique<BitmapGraphic>(std::move(small)));
    panel_->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));

    int paints = 0;
    PaintCounter counter(paints);
    panel_->installEventFilter(&counter);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        panel_->update();
        if (++ticks != 3)
            return;
        // The data comes: the waiting open gets it through the FIFO, the reads that follow
        // find the real file under its name.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        QVERIFY(std::rename(QFile::encodeName(real).constData(), QFile::encodeName(fifo).constData()) == 0);
        const ssize_t wrote = ::write(fd, data.constData(), size_t(data.size()));
        Q_UNUSED(wrote);
        ::close(fd);
    });
    timer.start(50);
    const bool turned = panel_->Rotate90(info);
    timer.stop();
    panel_->removeEventFilter(&counter);
    QVERIFY(turned);
    QVERIFY(ticks >= 3);
    QVERIFY2(paints >= 2, qPrintable(QString::number(paints)));
    QVERIFY(!panel_->Picture().bitmap()->reduced());
    QCOMPARE(panel_->Picture().bitmap()->pixelSize(), QSize(30, 40));
}

// A picture shown in the screen's colours is saved as the file holds it: the stored pixels with
// their profile, read again; a turned one, no longer what the file holds, with the profile of
// the pixels it shows (sRGB here). Colour management off shows the stored pixels.
void TestCrPanel::correctedPictureIsSavedAsStored()
{
    codec::Bitmap stored = halves(40, 30);
    stored.row(3)[0] = 120; // a colour that the transform moves, not only clips
    stored.row(3)[1] = 90;
    stored.row(3)[2] = 60;
    stored.colours.icc = codec::detail::adobeRgbProfile();
    QVERIFY(stored.colours.icc);
    const QString src = path(QStringLiteral("adobe.png"));
    QCOMPARE(codec::writepngfile(src.toUtf8(), 24, false, false, stored), codec::kOk);
    const QImage storedImage = ImageOfBitmap(stored).copy();
    TImageFileInfo info;
    QVERIFY(panel_->LoadImageFile(src, info).Ok());
    QVERIFY(panel_->Picture().bitmap()->bitmap().colours.corrected);
    QVERIFY(ImageOfBitmap(panel_->Picture().bitmap()->bitmap()) != storedImage);

    codec::ReadContext asStored;
    asStored.colourManaged = false;
    const QString out = path(QStringLiteral("saved.png"));
    QCOMPARE(panel_->SaveImageFile(info, out, ikPng, ColorDepthOption::TrueColor, 0, 0).Result, TResult::rsDone);
    codec::Bitmap back;
    QCOMPARE(codec::readpngfile(out.toUtf8(), 24, false, back, &asStored), codec::kOk);
    QCOMPARE(ImageOfBitmap(back).copy(), storedImage);
    QVERIFY(back.colours.icc && *back.colours.icc == *stored.colours.icc);

    QVERIFY(panel_->Rotate90(info));
    QCOMPARE(panel_->SaveImageFile(info, out, ikPng, ColorDepthOption::TrueColor, 0, 0).Result, TResult::rsDone);
    QCOMPARE(codec::readpngfile(out.toUtf8(), 24, false, back, &asStored), codec::kOk);
    QCOMPARE(QSize(back.width, back.height), QSize(30, 40));
    QVERIFY(!back.colours.icc);
    QCOMPARE(ImageOfBitmap(back).copy(), ImageOfBitmap(panel_->Picture().bitmap()->bitmap()).copy());

    SetDisplayColours({false, nullptr});
    const bool loaded = panel_->LoadImageFile(src, info).Ok();
    SetDisplayColours({});
    QVERIFY(loaded);
    QCOMPARE(ImageOfBitmap(panel_->Picture().bitmap()->bitmap()).copy(), storedImage);
}

void TestCrPanel::iconIsSavedOnTheBackgroundColour()
{
    const QString ico = path(QStringLiteral("i.ico"));
    QVERIFY(putFile(ico, iconBytes()));
    TImageFileInfo info;
    panel_->LoadImageFile(ico, info);
    QCOMPARE(info.FormatName, QStringLiteral("ICO"));
    QCOMPARE(info.Bits, 24);
    QVERIFY(info.Description.isEmpty());
    const QImage img = savedPicture(info, QStringLiteral("i.bmp"), ikBmp);
    QCOMPARE(img.size(), QSize(4, 4));
    QCOMPARE(QColor(img.pixel(0, 1)), panel_->Color());
    QCOMPARE(QColor(img.pixel(3, 1)), QColor(0, 255, 0));
}

void TestCrPanel::gifIsSavedAsItsOwnCurrentFrame()
{
    const QString file = path(QStringLiteral("two.gif"));
    QVERIFY(giffixture::write(file, 4, 4, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)},
                              {giffixture::solid({0, 0, 4, 4}, 1), giffixture::solid({0, 0, 4, 4}, 2)}));
    TImageFileInfo info;
    panel_->LoadImageFile(file, info);
    panel_->SetFrameIndex(1); // the panel shows frame 1; the image's own frame stays 0
    QCOMPARE(QColor(savedPicture(info, QStringLiteral("frame.bmp"), ikBmp).pixel(2, 2)), QColor(255, 0, 0));
}

void TestCrPanel::emptyGraphicWritesNothing()
{
    TImageFileInfo info;
    const QString out = path(QStringLiteral("none.bmp"));
    QCOMPARE(panel_->SaveImageFile(info, out, ikBmp, ColorDepthOption::Automatic, 0, 0).Result, TResult::rsNothing);
    BitmapGraphic empty;
    QCOMPARE(SaveGraphic(empty, info, out, ikBmp, ColorDepthOption::Automatic, 10, 10, TWriteOptions()).Result,
             TResult::rsNothing);
    QVERIFY(!QFile::exists(out));
}

void TestCrPanel::writeFailureGivesTheReason()
{
    const QString src = path(QStringLiteral("w.bmp"));
    QVERIFY(writeFile(halves(8, 8), src, ikBmp));
    TImageFileInfo info;
    panel_->LoadImageFile(src, info);
    const TResult folder = panel_->SaveImageFile(info, path(QStringLiteral("no/such/dir/x.bmp")), ikBmp,
                                                 ColorDepthOption::Automatic, 0, 0);
    QCOMPARE(folder.Result, TResult::rsFailed);
    QCOMPARE(folder.Text, CodecErrorText(codec::kCannotCreate));
    const TResult eps =
        panel_->SaveImageFile(info, path(QStringLiteral("x.eps")), ikEps, ColorDepthOption::Automatic, 0, 0);
    QCOMPARE(eps.Result, TResult::rsFailed);
    QVERIFY(!eps.Text.isEmpty());
    const TResult huge =
        panel_->SaveImageFile(info, path(QStringLiteral("huge.bmp")), ikBmp, ColorDepthOption::Automatic, 70000, 10);
    QCOMPARE(huge.Result, TResult::rsFailed);
    QVERIFY(!QFile::exists(path(QStringLiteral("huge.bmp"))));
}

void TestCrPanel::turnsOnlyTurnBitmaps_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("turns");
    QTest::newRow("bitmap") << "t.bmp" << true;
    QTest::newRow("gif") << "t.gif" << false;
    QTest::newRow("icon") << "t.ico" << false;
}

void TestCrPanel::turnsOnlyTurnBitmaps()
{
    QFETCH(QString, file);
    QFETCH(bool, turns);
    const QString p = path(file);
    if (file.endsWith(QLatin1String(".bmp")))
        QVERIFY(writeFile(halves(6, 4), p, ikBmp));
    else if (file.endsWith(QLatin1String(".gif")))
        QVERIFY(giffixture::write(p, 6, 4, {qRgb(0, 0, 0), qRgb(9, 9, 9)}, {giffixture::solid({0, 0, 6, 4}, 1)}));
    else
        QVERIFY(putFile(p, iconBytes()));
    TImageFileInfo info;
    panel_->LoadImageFile(p, info);
    const QSize before(panel_->Picture().width(), panel_->Picture().height());
    const TImageFileInfo kept = info;
    QCOMPARE(panel_->Rotate90(info), turns);
    QCOMPARE(QSize(panel_->Picture().width(), panel_->Picture().height()), turns ? before.transposed() : before);
    QCOMPARE(panel_->Rotate180(info), turns);
    QCOMPARE(panel_->Flip(info), turns);
    QCOMPARE(info.FileName, kept.FileName);
    QCOMPARE(info.Kind, kept.Kind);
    if (turns) {
        // 90 then 180 is 270 clockwise, then a flip top to bottom: red ends at the top.
        const QImage img = ImageOfBitmap(panel_->Picture().bitmap()->bitmap());
        QCOMPARE(QColor(img.pixel(1, 0)), QColor(255, 0, 0));
        QCOMPARE(QColor(img.pixel(1, 5)), QColor(0, 0, 255));
        TImageFileInfo none;
        QVERIFY(!panel_->Rotate90(none)); // an empty info turns nothing
    }
}

void TestCrPanel::tiffPagesAreReadAndStepped()
{
    const QString tif = path(QStringLiteral("pages.tif"));
    QVERIFY(writeFile(halves(8, 8), tif, ikTif));
    QVERIFY(writeFile(halves(16, 4), tif, ikTif, true));
    TImageFileInfo info;
    panel_->LoadImageFile(tif, info);
    QCOMPARE(int(info.Kind), int(ikTif));
    QCOMPARE(info.PageCount, 2);
    QCOMPARE(info.PageNumber, 0);
    QCOMPARE(info.Description, QStringLiteral("LZW"));
    QVERIFY(panel_->StepTIFFPage(info, +1));
    QCOMPARE(panel_->TIFFPageNumber(), 1);
    panel_->LoadImageFile(tif, info);
    QCOMPARE(info.PageNumber, 1);
    QCOMPARE(panel_->Picture().width(), 16);
    QVERIFY(panel_->StepTIFFPage(info, -1));
    QCOMPARE(panel_->TIFFPageNumber(), 0);
    TImageFileInfo bmpInfo;
    bmpInfo.Kind = ikBmp;
    QVERIFY(!panel_->StepTIFFPage(bmpInfo, +1));
    QCOMPARE(panel_->TIFFPageNumber(), 0);
}

// Ghostscript may take long over an EPS; the window must keep painting meanwhile. The file loops
// until the time limit stops it, and a timer that repaints the panel keeps firing.
void TestCrPanel::slowLoadKeepsPainting()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        QSKIP("Ghostscript is not installed");
    const QString eps = path(QStringLiteral("slow.eps"));
    QByteArray text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\n{} loop\n";
    text.append(40000, ' '); // above 30000 bytes: the busy cursor too
    QVERIFY(putFile(eps, text));
    codec::detail::setEpsTimeLimitMs(1500);
    panel_->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    int ticks = 0;
    int paints = 0;
    bool busy = true;
    PaintCounter counter(paints);
    panel_->installEventFilter(&counter);
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        ++ticks;
        busy =
            busy && QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        panel_->update();
        // A second load while this one waits is refused, not run inside it.
        TImageFileInfo nested;
        QVERIFY(!OpenImageFile(*panel_, eps, nested));
    });
    timer.start(100);
    TImageFileInfo info;
    QElapsedTimer clock;
    clock.start();
    const bool ok = OpenImageFile(*panel_, eps, info);
    const qint64 took = clock.elapsed();
    timer.stop();
    panel_->removeEventFilter(&counter);
    codec::detail::setEpsTimeLimitMs(codec::detail::kEpsDefaultTimeLimitMs);
    QVERIFY(!ok);
    QCOMPARE(info.LoadError, CodecErrorText(codec::kEpsTimeout));
    QVERIFY2(took >= 1400, qPrintable(QString::number(took)));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    QVERIFY2(paints >= 3, qPrintable(QString::number(paints)));
    QVERIFY(busy);
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(TestCrPanel)
#include "tst_crpanel.moc"
