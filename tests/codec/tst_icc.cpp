// Colour management of JPEG, PNG and TIFF: pictures of colour patches tagged with Display P3 and
// Adobe RGB profiles (made here with lcms2, put in by ImageMagick) must come out as ImageMagick's
// own transform to sRGB; CMYK pictures through their profile; EXIF's Adobe RGB mark and PNG's
// gamma and chromaticities as the profile they describe. Without colour management, and with a
// broken profile, the pixels are ImageMagick's plain decode. Saved files keep the profile.
#include "Helpers.h"
#include "ToolFixtures.h"
#include "codec/Codec.h"
#include "codec/Colour.h"
#include "codec/Region.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <random>

#include <lcms2.h>
#include <png.h>
#include <zlib.h>

using namespace testing;

namespace {

const QString kCmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");

QByteArray saved(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

const cmsCIExyY kD65{0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE kP3{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
const cmsCIExyYTRIPLE kAdobe{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

QByteArray rgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    cmsToneCurve* three[3] = {curve, curve, curve};
    const QByteArray bytes = saved(cmsCreateRGBProfile(&kD65, &primaries, three));
    cmsFreeToneCurve(curve);
    return bytes;
}

// Display P3: its primaries and the sRGB curve, with a private tag of padding that makes the
// profile larger than one JPEG marker holds (so it travels in several).
QByteArray displayP3()
{
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* three[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&kD65, &kP3, three);
    cmsFreeToneCurve(curve);
    const std::vector<char> padding(80000, 'z');
    cmsWriteRawTag(p, cmsTagSignature(0x7a787064), padding.data(), cmsUInt32Number(padding.size()));
    return saved(p);
}

QByteArray adobeRgb() { return rgbProfile(kAdobe, cmsBuildGamma(nullptr, 563.0 / 256.0)); }

// Colour patches of 16 x 16: the primaries, the secondaries, greys and a few mixtures.
QImage patches()
{
    const QRgb colours[] = {qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 255, 0),
                            qRgb(0, 255, 255),   qRgb(255, 0, 255), qRgb(128, 128, 128), qRgb(255, 255, 255),
                            qRgb(0, 0, 0),       qRgb(200, 60, 30), qRgb(30, 160, 220),  qRgb(90, 200, 90),
                            qRgb(240, 180, 200), qRgb(20, 20, 60),  qRgb(180, 120, 40),  qRgb(64, 64, 64)};
    QImage img(8 * 16, 2 * 16, QImage::Format_RGB32);
    for (int i = 0; i < 16; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                img.setPixel((i % 8) * 16 + x, (i / 8) * 16 + y, colours[i]);
    return img;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ImageMagick's reading of a file as 8-bit PNG, after the arguments (e.g. a -profile).
QImage magick(const QString& file, const QStringList& steps, const QString& out)
{
    if (!runTool("convert", QStringList{file} + steps + QStringList{"-depth", "8", out}))
        return {};
    return QImage(out);
}

using Reader = codec::Status (*)(const char*, codec::Bitmap&, const codec::ReadContext*);
codec::Status readJpeg(const char* p, codec::Bitmap& b, const codec::ReadContext* c)
{
    return codec::readjpgfile(p, 24, false, b, c);
}
codec::Status readPng(const char* p, codec::Bitmap& b, const codec::ReadContext* c)
{
    return codec::readpngfile(p, 24, false, b, c);
}
codec::Status readTiff(const char* p, codec::Bitmap& b, const codec::ReadContext* c)
{
    return codec::readtiffile(p, 24, false, 0, b, c);
}

// A PNG of the patches that carries gamma and chromaticities but no profile.
bool writeGammaPng(const QImage& img, const QString& path, double gamma, const cmsCIExyYTRIPLE& primaries)
{
    FILE* f = std::fopen(path.toUtf8(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(std::size_t(img.width()) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, gamma);
    png_set_cHRM(png, info, kD65.x, kD65.y, primaries.Red.x, primaries.Red.y, primaries.Green.x, primaries.Green.y,
                 primaries.Blue.x, primaries.Blue.y);
    png_write_info(png, info);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            row[3 * x] = png_byte(qRed(c));
            row[3 * x + 1] = png_byte(qGreen(c));
            row[3 * x + 2] = png_byte(qBlue(c));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

} // namespace

class TestIcc : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    QString plain_, srgb_;
    QMap<QString, QByteArray> profiles_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    // The patches tagged with a profile in a format, by ImageMagick.
    QString tagged(const QString& profile, const QString& ext)
    {
        const QString out = path(profile + "." + ext);
        QStringList args{plain_, "-profile", path(profile + ".icc")};
        if (ext == "jpg")
            args << "-quality"
                 << "100"
                 << "-sampling-factor"
                 << "1x1";
        if (ext == "tif")
            args << "-compress"
                 << "lzw";
        return runTool("convert", args << out) ? out : QString();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("convert").isEmpty())
            QSKIP("ImageMagick is needed");
        plain_ = path("patches.ppm");
        QVERIFY(patches().save(plain_, "PPM"));
        profiles_["p3"] = displayP3();
        profiles_["adobe"] = adobeRgb();
        profiles_["srgb"] = saved(cmsCreate_sRGBProfile());
        QVERIFY(profiles_["p3"].size() > 65519);
        for (auto it = profiles_.begin(); it != profiles_.end(); ++it)
            QVERIFY(writeBytes(path(it.key() + ".icc"), it.value()));
        srgb_ = path("srgb.icc");
    }

    void taggedShownInSrgb_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("ext");
        for (const char* profile : {"p3", "adobe"})
            for (const char* ext : {"jpg", "png", "tif"})
                QTest::addRow("%s %s", profile, ext) << profile << ext;
    }
    void taggedShownInSrgb()
    {
        QFETCH(QString, profile);
        QFETCH(QString, ext);
        const QString file = tagged(profile, ext);
        QVERIFY(!file.isEmpty());
        const QImage want = magick(file, {"-profile", srgb_}, file + ".srgb.png");
        const QImage raw = magick(file, {}, file + ".raw.png");
        QVERIFY(!want.isNull() && !raw.isNull());
        const Reader read = ext == "jpg" ? readJpeg : ext == "png" ? readPng : readTiff;
        codec::Bitmap bmp;
        QCOMPARE(read(file.toUtf8(), bmp, nullptr), codec::kOk);
        const QImage ours = toImage(bmp);
        const int difference = maxDifference(ours, want);
        QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
        QVERIFY(maxDifference(ours, raw) > 10); // the transform did something
        QVERIFY(bmp.colours.corrected && !bmp.colours.icc && !bmp.colours.profileBroken);

        // Without colour management: the stored pixels, with the file's profile beside them.
        codec::ReadContext off;
        off.colourManaged = false;
        codec::Bitmap stored;
        QCOMPARE(read(file.toUtf8(), stored, &off), codec::kOk);
        QVERIFY(maxDifference(toImage(stored), raw) <= 0);
        QVERIFY(stored.colours.icc && !stored.colours.corrected);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stored.colours.icc->data()), int(stored.colours.icc->size())),
                 profiles_[profile]);
    }

    // A part read of a picture too large to hold shows in the colours of the whole.
    void regionsInTheSameColours_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::newRow("PNG") << "png";
        QTest::newRow("TIFF") << "tif";
    }
    void regionsInTheSameColours()
    {
        QFETCH(QString, ext);
        const QString file = tagged("p3", ext);
        codec::Bitmap whole, part;
        QCOMPARE((ext == "png" ? readPng : readTiff)(file.toUtf8(), whole, nullptr), codec::kOk);
        codec::Area area{40, 8, 50, 20};
        QCOMPARE(codec::readregion(file.toUtf8(), 0, area, part, nullptr), codec::kOk);
        QCOMPARE(toImage(part), toImage(whole).copy(40, 8, 50, 20));
    }

    // A reduced decode is transformed too.
    void reducedJpegShownInSrgb()
    {
        const QString big = path("big.ppm");
        QVERIFY(patches().scaled(1024, 256).save(big, "PPM"));
        const QString file = path("big.jpg");
        QVERIFY(
            runTool("convert", {big, "-profile", path("p3.icc"), "-quality", "100", "-sampling-factor", "1x1", file}));
        const QImage want = magick(file, {"-profile", srgb_, "-scale", "256x64"}, path("big.srgb.png"));
        codec::ReadContext fit;
        fit.fitWidth = 256;
        fit.fitHeight = 64;
        codec::Bitmap bmp;
        QCOMPARE(codec::readjpgfile(file.toUtf8(), 24, false, bmp, &fit), codec::kOk);
        QCOMPARE(QSize(bmp.width, bmp.height), QSize(256, 64));
        // Patch centres only: the two reductions filter the patches' edges differently.
        const QImage ours = toImage(bmp);
        for (int i = 0; i < 16; ++i) {
            const QPoint at((i % 8) * 32 + 16, (i / 8) * 32 + 16);
            const QRgb a = ours.pixel(at), b = want.pixel(at);
            QVERIFY2(std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))}) <= 2,
                     qPrintable(QString::number(i)));
        }
    }

    void cmykThroughProfile_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::newRow("JPEG (Adobe, inverted)") << "jpg";
        QTest::newRow("TIFF") << "tif";
    }
    void cmykThroughProfile()
    {
        QFETCH(QString, ext);
        if (!QFileInfo::exists(kCmykProfile))
            QSKIP("Ghostscript's CMYK profile is needed");
        const QString file = path("cmyk." + ext);
        QStringList args{plain_, "-profile", srgb_, "-profile", kCmykProfile};
        if (ext == "jpg")
            args << "-quality"
                 << "100"
                 << "-sampling-factor"
                 << "1x1";
        QVERIFY(runTool("convert", args << file));
        const QImage want = magick(file, {"-profile", srgb_}, file + ".srgb.png");
        QVERIFY(!want.isNull());
        codec::Bitmap bmp;
        const Reader read = ext == "jpg" ? readJpeg : readTiff;
        QCOMPARE(read(file.toUtf8(), bmp, nullptr), codec::kOk);
        // The profile's tables are interpolated at 8 bits here and at 16 by ImageMagick: a few
        // levels apart on the steepest patches, where the plain ink inversion is far off.
        const int difference = maxDifference(toImage(bmp), want);
        QVERIFY2(difference >= 0 && difference <= 6, qPrintable(QString::number(difference)));
        QVERIFY(bmp.colours.corrected);
        codec::ReadContext off;
        off.colourManaged = false;
        codec::Bitmap naive;
        QCOMPARE(read(file.toUtf8(), naive, &off), codec::kOk);
        QVERIFY(maxDifference(toImage(naive), want) > 20);
    }

    // A camera's Adobe RGB file: no profile, EXIF ColorSpace uncalibrated, interop index R03
    // (PNG keeps EXIF in a chunk of its own, TIFF in an EXIF directory of the page).
    void exifAdobeRgb_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<void*>("reader");
        QTest::newRow("JPEG") << "jpg" << reinterpret_cast<void*>(&readJpeg);
        QTest::newRow("PNG") << "png" << reinterpret_cast<void*>(&readPng);
        QTest::newRow("TIFF") << "tif" << reinterpret_cast<void*>(&readTiff);
    }
    void exifAdobeRgb()
    {
        QFETCH(QString, ext);
        QFETCH(void*, reader);
        const auto read = reinterpret_cast<Reader>(reader);
        if (QStandardPaths::findExecutable("exiftool").isEmpty())
            QSKIP("exiftool is needed");
        const QString file = path("camera." + ext);
        QStringList make{plain_};
        if (ext == "jpg")
            make << "-quality"
                 << "100"
                 << "-sampling-factor"
                 << "1x1";
        QVERIFY(runTool("convert", make << file));
        QVERIFY(
            runTool("exiftool", {"-q", "-overwrite_original", "-ColorSpace=Uncalibrated", "-InteropIndex=R03", file}));
        const QImage want =
            magick(file, {"-profile", path("adobe.icc"), "-profile", srgb_}, path("camera." + ext + ".srgb.png"));
        codec::Bitmap bmp;
        QCOMPARE(read(file.toUtf8(), bmp, nullptr), codec::kOk);
        const int difference = maxDifference(toImage(bmp), want);
        QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
        QVERIFY(bmp.colours.corrected);
        // Marked sRGB instead: nothing to do.
        QVERIFY(runTool("exiftool", {"-q", "-overwrite_original", "-ColorSpace=sRGB", file}));
        codec::Bitmap asSrgb;
        QCOMPARE(read(file.toUtf8(), asSrgb, nullptr), codec::kOk);
        QVERIFY(maxDifference(toImage(asSrgb), magick(file, {}, path("camera." + ext + ".raw.png"))) == 0);
        QVERIFY(!asSrgb.colours.corrected);
    }

    void pngGammaAndChromaticities()
    {
        const QString file = path("gamma.png");
        QVERIFY(writeGammaPng(patches(), file, 0.5, kP3));
        QVERIFY(writeBytes(path("gamma2p3.icc"), rgbProfile(kP3, cmsBuildGamma(nullptr, 2.0))));
        const QImage want =
            magick(plain_, {"-profile", path("gamma2p3.icc"), "-profile", srgb_}, path("gamma.srgb.png"));
        codec::Bitmap bmp;
        QCOMPARE(readPng(file.toUtf8(), bmp, nullptr), codec::kOk);
        const int difference = maxDifference(toImage(bmp), want);
        QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
    }

    void brokenProfileShownAsStored_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::newRow("JPEG") << "jpg";
        QTest::newRow("PNG") << "png";
        QTest::newRow("TIFF") << "tif";
    }
    void brokenProfileShownAsStored()
    {
        QFETCH(QString, ext);
        // The profile's signature spoilt: no colour engine takes it.
        QByteArray bytes = fileBytes(tagged("adobe", ext));
        const qsizetype at = bytes.indexOf("acsp");
        QVERIFY(at > 0 || ext == "png");
        const QString file = path("broken." + ext);
        if (ext == "png") {
            // The profile is compressed there: a chunk of the right name whose stream is no zlib.
            const QString name = path("adobe.png");
            QVERIFY(runTool("convert", {plain_, name}));
            bytes = fileBytes(name);
            const QByteArray chunk("ICC profile\0\0not a zlib stream", 30);
            QByteArray withChunk = bytes.left(33);
            const quint32 n = quint32(chunk.size());
            for (int i = 3; i >= 0; --i)
                withChunk.append(char(n >> (8 * i)));
            withChunk.append("iCCP").append(chunk);
            const quint32 crc =
                quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(withChunk.constData() + 37),
                              uInt(chunk.size() + 4)));
            for (int i = 3; i >= 0; --i)
                withChunk.append(char(crc >> (8 * i)));
            bytes = withChunk + bytes.mid(33);
        } else {
            bytes.replace(at, 4, "xxxx");
        }
        QVERIFY(writeBytes(file, bytes));
        codec::Bitmap bmp;
        QCOMPARE((ext == "jpg"   ? readJpeg
                  : ext == "png" ? readPng
                                 : readTiff)(file.toUtf8(), bmp, nullptr),
                 codec::kOk);
        QVERIFY(bmp.colours.profileBroken && !bmp.colours.icc && !bmp.colours.corrected);
        const QImage stored = ext == "png" ? patches() : magick(file, {"+profile", "*"}, file + ".raw.png");
        QCOMPARE(maxDifference(toImage(bmp), stored), 0);
    }

    // Profiles split over several markers in the wrong order, or with one missing.
    void jpegChunks()
    {
        const QByteArray whole = fileBytes(tagged("p3", "jpg"));
        const qsizetype first = whole.indexOf("ICC_PROFILE");
        QVERIFY(first > 0);
        const qsizetype second = whole.indexOf("ICC_PROFILE", first + 1);
        QVERIFY(second > first);
        const auto markerAt = [&](qsizetype label) {
            const qsizetype start = label - 4;
            const int length = (quint8(whole[start + 2]) << 8) | quint8(whole[start + 3]);
            return whole.mid(start, length + 2);
        };
        const QByteArray a = markerAt(first), b = markerAt(second);
        QVERIFY(first - 4 + a.size() == second - 4); // the two are neighbours
        QByteArray swapped = whole;
        swapped.replace(first - 4, a.size() + b.size(), b + a);
        QByteArray missing = whole;
        missing.remove(second - 4, b.size());
        QVERIFY(writeBytes(path("swapped.jpg"), swapped) && writeBytes(path("missing.jpg"), missing));
        codec::Bitmap inOrder, reordered, short1;
        QCOMPARE(readJpeg(path("p3.jpg").toUtf8(), inOrder, nullptr), codec::kOk);
        QCOMPARE(readJpeg(path("swapped.jpg").toUtf8(), reordered, nullptr), codec::kOk);
        QCOMPARE(maxDifference(toImage(inOrder), toImage(reordered)), 0);
        QCOMPARE(readJpeg(path("missing.jpg").toUtf8(), short1, nullptr), codec::kOk);
        QVERIFY(short1.colours.profileBroken);
    }

    // The writers store the pixels' profile; ImageMagick finds the same bytes in each file.
    void savedFilesKeepTheProfile_data()
    {
        QTest::addColumn<QString>("ext");
        for (const char* ext : {"jpg", "png", "tif", "webp"})
            QTest::newRow(ext) << ext;
    }
    void savedFilesKeepTheProfile()
    {
        QFETCH(QString, ext);
        codec::ReadContext off;
        off.colourManaged = false;
        codec::Bitmap stored;
        QCOMPARE(readJpeg(tagged("p3", "jpg").toUtf8(), stored, &off), codec::kOk);
        const QString out = path("saved." + ext);
        const QByteArray name = out.toUtf8();
        const codec::Status s = ext == "jpg"   ? codec::writejpgfile(name, 95, 0, 24, stored)
                                : ext == "png" ? codec::writepngfile(name, 24, false, false, stored)
                                : ext == "tif" ? codec::writetiffile(name, 5, 24, false, false, stored)
                                               : codec::writewebpfile(name, 90, false, 24, false, stored);
        QCOMPARE(s, codec::kOk);
        QVERIFY(runTool("convert", {out, out + ".icc"}));
        QCOMPARE(fileBytes(out + ".icc"), profiles_["p3"]);
        // And the saved file shows as the original does.
        const QImage want = magick(out, {"-profile", srgb_}, out + ".srgb.png");
        codec::Bitmap back;
        const codec::Status r = ext == "webp" ? codec::readwebpfile(name, 24, false, back, nullptr)
                                              : (ext == "jpg"   ? readJpeg
                                                 : ext == "png" ? readPng
                                                                : readTiff)(name, back, nullptr);
        QCOMPARE(r, codec::kOk);
        QVERIFY(maxDifference(toImage(back), want) <= 2);
    }

    // Our tables for matrix-and-curves profiles against lcms2's own transform, colour by colour.
    void fastPathMatchesLcms()
    {
        for (const QString name : {"p3", "adobe"}) {
            const QByteArray bytes = profiles_[name];
            const auto icc = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
            bool broken = true;
            const codec::detail::Transform t =
                codec::detail::transformFor(icc, codec::detail::PixelLayout::Rgb, nullptr, broken);
            QVERIFY(t && !broken);
            // The same bytes from another file: the transform built once serves.
            const auto again = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
            QCOMPARE(codec::detail::transformFor(again, codec::detail::PixelLayout::Rgb, nullptr, broken), t);

            std::mt19937 random(7);
            std::vector<std::uint8_t> in(3 * 20000);
            for (auto& v : in)
                v = std::uint8_t(random());
            std::vector<std::uint8_t> ours(in.size()), lcms(in.size());
            codec::detail::applyRows(*t, in.data(), in.size(), ours.data(), ours.size(), int(in.size() / 3), 1);
            cmsHPROFILE src = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
            cmsHPROFILE dst = cmsCreate_sRGBProfile();
            cmsHTRANSFORM x = cmsCreateTransform(src, TYPE_RGB_8, dst, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
            cmsDoTransform(x, in.data(), lcms.data(), cmsUInt32Number(in.size() / 3));
            cmsDeleteTransform(x);
            cmsCloseProfile(src);
            cmsCloseProfile(dst);
            int worst = 0;
            for (std::size_t i = 0; i < in.size(); ++i)
                worst = std::max(worst, std::abs(int(ours[i]) - int(lcms[i])));
            QVERIFY2(worst <= 1, qPrintable(name + ": " + QString::number(worst)));
        }
    }

    // A screen with its own profile: the pixels go into it, and say so.
    void toTheScreensProfile()
    {
        const QByteArray adobe = profiles_["adobe"];
        codec::ReadContext screen;
        screen.screenProfile = std::make_shared<const std::vector<std::uint8_t>>(adobe.begin(), adobe.end());
        const QString file = tagged("p3", "png");
        const QImage want = magick(file, {"-profile", path("adobe.icc")}, path("p3.adobe.png"));
        codec::Bitmap bmp;
        QCOMPARE(readPng(file.toUtf8(), bmp, &screen), codec::kOk);
        QVERIFY(maxDifference(toImage(bmp), want) <= 2);
        QCOMPARE(bmp.colours.icc, screen.screenProfile);
    }
};

QTEST_GUILESS_MAIN(TestIcc)
#include "tst_icc.moc"
