// Pictures whose colours are given by nclx code points (primaries and transfer) instead of an ICC
// profile must come out in sRGB, or in the screen's colours when a screen profile is handed down.
// The files are made by avifenc --cicp and libheif's encoder; the reference is the library
// tool's own decode at 16 bits (avifdec, heif-convert), carried to the screen here by the
// published formulas: the transfer's EOTF (PQ and HLG with 203 cd/m2 as white, HLG through its
// OOTF for a 1000 cd/m2 screen; light above white clipped), the primaries' matrix to XYZ and XYZ
// to the screen's primaries (sRGB's, or Adobe RGB's from a profile lcms2 makes), and the screen's
// encoding.
#include "ToolFixtures.h"
#include "codec/Codec.h"

#include <QTemporaryDir>
#include <QtTest>

#include <lcms2.h>
#include <libheif/heif.h>

#include <array>
#include <cmath>

using namespace testing;

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix inverse(const Matrix& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// RGB to XYZ of primaries xr, yr, xg, yg, xb, yb with the D65 white.
Matrix toXyz(const std::array<double, 6>& p)
{
    Matrix m;
    for (int c = 0; c < 3; ++c) {
        const double x = p[size_t(2 * c)], y = p[size_t(2 * c + 1)];
        m[0][c] = x / y;
        m[1][c] = 1;
        m[2][c] = (1 - x - y) / y;
    }
    const double wx = 0.3127, wy = 0.3290;
    const std::array<double, 3> white{wx / wy, 1, (1 - wx - wy) / wy};
    const Matrix inv = inverse(m);
    for (int c = 0; c < 3; ++c) {
        const double s = inv[c][0] * white[0] + inv[c][1] * white[1] + inv[c][2] * white[2];
        for (int r = 0; r < 3; ++r)
            m[r][c] *= s;
    }
    return m;
}

Matrix product(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

double eotf(int transfer, double v)
{
    switch (transfer) {
    case 1:
        return v < 4.5 * 0.018053968510807 ? v / 4.5 : std::pow((v + 0.099296826809443) / 1.099296826809443, 1 / 0.45);
    case 13: return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    case 16: {
        const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
        const double p = std::pow(v, 1 / m2);
        return 10000 / 203.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
    }
    case 18: {
        const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
        return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
    }
    default: return v;
    }
}

// A screen's primaries and its encoding of linear light: a pure gamma, or sRGB's curve (0).
struct Screen {
    std::array<double, 6> primaries;
    double gamma;
};
const Screen kSrgbScreen{{0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, 0};
const Screen kAdobeScreen{{0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256.0};

std::uint8_t screenByte(double linear, const Screen& screen)
{
    linear = std::clamp(linear, 0.0, 1.0);
    const double v = screen.gamma > 0      ? std::pow(linear, 1 / screen.gamma)
                     : linear <= 0.0031308 ? 12.92 * linear
                                           : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(v * 255));
}

// The screen's profile as a monitor's would be: colorants and curves, made by lcms2.
QByteArray profileOf(const Screen& screen)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const auto& p = screen.primaries;
    const cmsCIExyYTRIPLE primaries{{p[0], p[1], 1.0}, {p[2], p[3], 1.0}, {p[4], p[5], 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, screen.gamma);
    cmsToneCurve* three[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, three);
    cmsFreeToneCurve(curve);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(profile, nullptr, &n);
    QByteArray bytes(int(n), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &n);
    cmsCloseProfile(profile);
    return bytes;
}

// The tool's 16-bit decode in the given colours, carried to the screen and composed on white. A
// tool that shifts its samples up (heif-convert) gives the depth they had, else 16.
QImage reference(const QImage& decoded, int primaries, int transfer, int depth, const Screen& screen)
{
    const double top = (1 << depth) - 1;
    const auto value = [&](int sample) { return (sample >> (16 - depth)) / top; };
    static const std::array<double, 6> bt709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    static const std::array<double, 6> p3{0.68, 0.32, 0.265, 0.69, 0.15, 0.06};
    static const std::array<double, 6> bt2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
    const auto& own = primaries == 9 ? bt2020 : primaries == 12 ? p3 : bt709;
    const Matrix m = product(inverse(toXyz(screen.primaries)), toXyz(own));
    const QImage src = decoded.convertToFormat(QImage::Format_RGBA64);
    QImage out(src.size(), QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgba64* row = reinterpret_cast<const QRgba64*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            std::array<double, 3> lin{eotf(transfer, value(row[x].red())), eotf(transfer, value(row[x].green())),
                                      eotf(transfer, value(row[x].blue()))};
            if (transfer == 18) {
                const double ys = 0.2627 * lin[0] + 0.6780 * lin[1] + 0.0593 * lin[2];
                for (double& c : lin)
                    c *= 1000 / 203.0 * std::pow(ys, 0.2);
            }
            for (double& c : lin)
                c = std::min(c, 1.0); // above white: clipped in the picture's own primaries
            std::array<std::uint8_t, 3> rgb;
            for (int r = 0; r < 3; ++r)
                rgb[size_t(r)] = screenByte(m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2], screen);
            out.setPixel(x, y, qRgba(rgb[0], rgb[1], rgb[2], row[x].alpha() >> 8));
        }
    }
    return flatten(out);
}

// A 16-bit picture: red across, green down, blue a diagonal mix, alpha across when asked.
QImage deepSource(int w, int h, bool alpha)
{
    QImage img(w, h, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    for (int y = 0; y < h; ++y) {
        QRgba64* row = reinterpret_cast<QRgba64*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const auto r = std::uint16_t(x * 65535 / (w - 1)), g = std::uint16_t(y * 65535 / (h - 1));
            row[x] = QRgba64::fromRgba64(r, g, std::uint16_t((r / 2 + g / 2) ^ 0x3000),
                                         alpha ? std::uint16_t(65535 - x * 40000 / (w - 1)) : 65535);
        }
    }
    return img;
}

// heif-enc writes no nclx box for a PNG, so the HEIC fixtures are encoded here by libheif's own
// HEVC encoder with the code points set; false when it has none.
bool writeHeic(const QImage& src, int depth, int primaries, int transfer, int matrix, const QString& file)
{
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool ok = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    const bool deep = depth > 8;
    ok = ok && heif_image_create(src.width(), src.height(), heif_colorspace_RGB,
                                 deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image)
                       .code == heif_error_Ok;
    ok = ok &&
         heif_image_add_plane(image, heif_channel_interleaved, src.width(), src.height(), depth).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const QImage s64 = src.convertToFormat(QImage::Format_RGBX64);
        for (int y = 0; y < src.height(); ++y) {
            const QRgba64* row = reinterpret_cast<const QRgba64*>(s64.constScanLine(y));
            std::uint8_t* out = plane + std::size_t(y) * stride;
            for (int x = 0; x < src.width(); ++x) {
                const int v[3] = {row[x].red(), row[x].green(), row[x].blue()};
                for (int c = 0; c < 3; ++c) {
                    const int value = v[c] >> (16 - depth);
                    if (deep) {
                        out[(x * 3 + c) * 2] = std::uint8_t(value);
                        out[(x * 3 + c) * 2 + 1] = std::uint8_t(value >> 8);
                    } else {
                        out[x * 3 + c] = std::uint8_t(value);
                    }
                }
            }
        }
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = heif_color_primaries(primaries);
        nclx->transfer_characteristics = heif_transfer_characteristics(transfer);
        nclx->matrix_coefficients = heif_matrix_coefficients(matrix);
        nclx->full_range_flag = 1;
        ok = heif_image_set_nclx_color_profile(image, nclx).code == heif_error_Ok;
        heif_nclx_color_profile_free(nclx);
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->output_nclx_profile = nullptr;                      // the image's own
        options->macOS_compatibility_workaround_no_nclx_profile = 0; // which it leaves out by default
        ok = ok && heif_context_encode_image(ctx, image, encoder, options, nullptr).code == heif_error_Ok;
        heif_encoding_options_free(options);
        ok = ok && heif_context_write_to_file(ctx, file.toUtf8()).code == heif_error_Ok;
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(ctx);
    return ok;
}

} // namespace

class TestCicp : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void shownInScreenColours_data()
    {
        QTest::addColumn<QString>("format"); // avif or heic
        QTest::addColumn<int>("primaries");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("matrix");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<bool>("adobeScreen"); // else no screen profile: sRGB
        QTest::newRow("AVIF sRGB as it stands") << "avif" << 1 << 13 << 6 << 8 << false << false;
        QTest::newRow("AVIF BT.709") << "avif" << 1 << 1 << 1 << 10 << false << false;
        QTest::newRow("AVIF Display P3, alpha") << "avif" << 12 << 13 << 1 << 10 << true << false;
        QTest::newRow("AVIF BT.2020 PQ") << "avif" << 9 << 16 << 9 << 10 << false << false;
        QTest::newRow("AVIF BT.2020 HLG 12-bit") << "avif" << 9 << 18 << 9 << 12 << false << false;
        QTest::newRow("HEIC BT.2020 PQ 10-bit") << "heic" << 9 << 16 << 9 << 10 << false << false;
        QTest::newRow("HEIC Display P3 8-bit") << "heic" << 12 << 13 << 1 << 8 << false << false;
        QTest::newRow("AVIF Display P3, alpha, Adobe RGB screen") << "avif" << 12 << 13 << 1 << 10 << true << true;
        QTest::newRow("AVIF BT.2020 HLG 12-bit, Adobe RGB screen") << "avif" << 9 << 18 << 9 << 12 << false << true;
        QTest::newRow("HEIC BT.2020 PQ 10-bit, Adobe RGB screen") << "heic" << 9 << 16 << 9 << 10 << false << true;
        QTest::newRow("HEIC Display P3 8-bit, Adobe RGB screen") << "heic" << 12 << 13 << 1 << 8 << false << true;
    }
    void shownInScreenColours()
    {
        QFETCH(QString, format);
        QFETCH(int, primaries);
        QFETCH(int, transfer);
        QFETCH(int, matrix);
        QFETCH(int, depth);
        QFETCH(bool, alpha);
        QFETCH(bool, adobeScreen);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '_').remove(',');
        const QString source = path(tag + ".png");
        QVERIFY(deepSource(53, 41, alpha).save(source, "PNG"));
        const QString file = path(tag + "." + format), decoded = path(tag + ".tool.png");
        const QString p = QString::number(primaries), t = QString::number(transfer), m = QString::number(matrix);
        if (format == "avif") {
            if (!runTool("avifenc", {"-s", "10", "-y", "444", "-d", QString::number(depth), "--min", "0", "--max", "4",
                                     "--cicp", p + "/" + t + "/" + m, source, file}))
                QSKIP("avifenc with --cicp is needed");
            QVERIFY(runTool("avifdec", {"--depth", "16", file, decoded}));
        } else {
            if (!writeHeic(QImage(source), depth, primaries, transfer, matrix, file))
                QSKIP("libheif's HEVC encoder is needed");
            QVERIFY(runTool("heif-convert", {file, decoded}));
        }
        const Screen& screen = adobeScreen ? kAdobeScreen : kSrgbScreen;
        const QImage want = reference(QImage(decoded), primaries, transfer, format == "heic" ? depth : 16, screen);
        QVERIFY(!want.isNull());
        codec::ReadContext ctx;
        if (adobeScreen) {
            const QByteArray profile = profileOf(screen);
            ctx.screenProfile = std::make_shared<const std::vector<std::uint8_t>>(profile.begin(), profile.end());
        }
        codec::Bitmap bmp;
        const FileReader read = format == "avif" ? codec::readaviffile : codec::readheiffile;
        QCOMPARE(read(file.toUtf8(), 24, false, bmp, &ctx), codec::kOk);
        const QImage ours = toImage(bmp);
        const int difference = maxDifference(ours, want);
        QVERIFY2(difference >= 0 && difference <= 3, qPrintable(QString::number(difference)));
        // The pixels say which colours they are in: the screen's, or sRGB's (no profile).
        if (primaries != 1 || transfer != 13)
            QCOMPARE(bmp.colours.icc, ctx.screenProfile);
    }
};

QTEST_GUILESS_MAIN(TestCicp)
#include "tst_cicp.moc"
