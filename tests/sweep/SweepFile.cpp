#include "tests/sweep/SweepFile.h"

#include "codec/Codec.h"
#include "imaging/CrPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include <vector>

namespace sweep {

namespace {

// The reader the loader would pick for a probed kind, called directly so that the depth can be
// chosen (ReadImage always asks for the screen's).
codec::Status ReadAs(imaging::ImageKind kind, const char* path, int bits, bool dither, int page, codec::Bitmap& out,
                     const codec::ReadContext* ctx)
{
    switch (kind) {
    case imaging::ikBmp: return codec::readbmpfile(path, bits, dither, out, ctx);
    case imaging::ikGif: return codec::readgiffile(path, bits, dither, out, ctx);
    case imaging::ikJpg: return codec::readjpgfile(path, bits, dither, out, ctx);
    case imaging::ikPng: return codec::readpngfile(path, bits, dither, out, ctx);
    case imaging::ikPcx: return codec::readpcxfile(path, bits, dither, out, ctx);
    case imaging::ikTif: return codec::readtiffile(path, bits, dither, page, out, ctx);
    case imaging::ikTga: return codec::readtgafile(path, bits, dither, out, ctx);
    case imaging::ikEps: return codec::readepsfile(path, bits, dither, out, ctx);
    case imaging::ikPcd: return codec::readpcdfile(path, bits, dither, out, ctx);
    case imaging::ikWebp: return codec::readwebpfile(path, bits, dither, out, ctx);
    case imaging::ikAvif: return codec::readaviffile(path, bits, dither, out, ctx);
    case imaging::ikHeic: return codec::readheiffile(path, bits, dither, out, ctx);
    case imaging::ikJxl: return codec::readjxlfile(path, bits, dither, out, ctx);
    case imaging::ikRaw: return codec::readrawfile(path, bits, dither, out, ctx);
    default: return codec::kUnknownError; // SVG and the metafiles are drawn by Qt
    }
}

// What a caller wrapping the pixels in a QImage relies on; empty when the bitmap holds.
QString BitmapFault(const codec::Bitmap& bmp)
{
    if (bmp.empty())
        return QStringLiteral("empty bitmap");
    if (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8 && bmp.bits != 24)
        return QStringLiteral("depth %1").arg(bmp.bits);
    if (bmp.stride != codec::Bitmap::strideFor(bmp.width, bmp.bits))
        return QStringLiteral("stride %1 for %2 x %3 bits").arg(bmp.stride).arg(bmp.width).arg(bmp.bits);
    if (bmp.pixels.size() != static_cast<std::size_t>(bmp.stride) * bmp.height)
        return QStringLiteral("%1 pixel bytes for %2 rows").arg(bmp.pixels.size()).arg(bmp.height);
    if (bmp.bits == 24)
        return {};
    const std::size_t entries = bmp.palette.size();
    if (entries == 0 || entries > (std::size_t(1) << bmp.bits))
        return QStringLiteral("%1 palette entries at %2 bits").arg(entries).arg(bmp.bits);
    for (int y = 0; y < bmp.height; ++y) {
        const std::uint8_t* row = bmp.row(y);
        for (int x = 0; x < bmp.width; ++x) {
            unsigned index = 0;
            if (bmp.bits == 8)
                index = row[x];
            else if (bmp.bits == 4)
                index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
            else
                index = (row[x / 8] >> (7 - x % 8)) & 1;
            if (index >= entries)
                return QStringLiteral("pixel (%1, %2) indexes entry %3 of a %4-entry palette")
                    .arg(x)
                    .arg(y)
                    .arg(index)
                    .arg(entries);
        }
    }
    return {};
}

void Check(FileResult& result, const QString& step, const QString& fault)
{
    if (!fault.isEmpty())
        result.faults << step + QStringLiteral(": ") + fault;
}

// The probe, the read at the screen's depth, every page of a TIFF, the reduced read.
void SweepCodecPath(const QString& path, FileResult& result)
{
    imaging::TImageInfo info;
    if (!imaging::QueryImageInfo(path, info))
        return;
    if (result.kind == imaging::ikNone)
        result.kind = info.Kind;
    // What the header claims is what the memory may be measured by, also when the file fails.
    result.pixels = std::max(result.pixels, qint64(info.Width) * info.Height);
    const QByteArray native = QFile::encodeName(path);
    codec::Bitmap bitmap;
    QString error;
    const bool read = imaging::ReadImage(path, bitmap, true, 0, error);
    if (read) {
        Check(result, QStringLiteral("ReadImage"), BitmapFault(bitmap));
        // The status bar shows the probe's size: it must be the picture's.
        if (bitmap.width != info.Width || bitmap.height != info.Height)
            result.faults << QStringLiteral("ReadImage: %1x%2, probe says %3x%4")
                                 .arg(bitmap.width)
                                 .arg(bitmap.height)
                                 .arg(info.Width)
                                 .arg(info.Height);
    }

    if (info.Kind == imaging::ikTif && read) {
        const int pages = std::min(info.PageCount, 8);
        for (int page = 1; page < pages; ++page) {
            codec::Bitmap other;
            if (imaging::ReadImage(path, other, false, page, error))
                Check(result, QStringLiteral("ReadImage page %1").arg(page), BitmapFault(other));
        }
        codec::Bitmap beyond;
        if (info.PageCount > 0 && imaging::ReadImage(path, beyond, false, info.PageCount, error))
            result.faults << QStringLiteral("ReadImage: page %1 of %1 pages read").arg(info.PageCount);
    }

    for (int bits : {8, 4, 1}) {
        for (bool dither : {false, true}) {
            codec::Bitmap out;
            const codec::Status status = ReadAs(info.Kind, native.constData(), bits, dither, 0, out, nullptr);
            if (status != codec::kOk)
                continue;
            const QString step = QStringLiteral("read at %1 bits%2").arg(bits).arg(dither ? " dithered" : "");
            Check(result, step, BitmapFault(out));
            if (!out.empty() && out.bits > bits)
                result.faults << step + QStringLiteral(": gave %1 bits").arg(out.bits);
        }
    }

    codec::ReadContext fit;
    fit.fitWidth = 160;
    fit.fitHeight = 120;
    codec::Bitmap small;
    if (imaging::ReadImage(path, small, true, 0, error, &fit)) {
        Check(result, QStringLiteral("fit read"), BitmapFault(small));
        if (small.fullWidth > 0 || small.fullHeight > 0) {
            if (small.fullWidth != info.Width || small.fullHeight != info.Height)
                result.faults << QStringLiteral("fit read: full size %1x%2, probe %3x%4")
                                     .arg(small.fullWidth)
                                     .arg(small.fullHeight)
                                     .arg(info.Width)
                                     .arg(info.Height);
            if (small.width < std::min(fit.fitWidth, small.fullWidth) ||
                small.height < std::min(fit.fitHeight, small.fullHeight))
                result.faults
                    << QStringLiteral("fit read: %1x%2 does not cover the box").arg(small.width).arg(small.height);
        }
    }
}

struct Save {
    imaging::ImageKind kind;
    imaging::ColorDepthOption depth;
    imaging::TCrTIFFCompression compression = imaging::coLZW;
    int width = 0; // a resize when both are set
    int height = 0;
};

// What the conversion dialog can ask for: every format at every depth, every TIFF compression,
// and a resize.
std::vector<Save> Saves()
{
    using D = imaging::ColorDepthOption;
    std::vector<Save> saves;
    for (int k : {int(imaging::ikBmp), int(imaging::ikGif), int(imaging::ikJpg), int(imaging::ikPng),
                  int(imaging::ikPcx), int(imaging::ikTif), int(imaging::ikTga), int(imaging::ikWebp)})
        for (D depth : {D::Automatic, D::BlackWhite, D::Colors16, D::Colors256, D::TrueColor})
            saves.push_back({static_cast<imaging::ImageKind>(k), depth});
    for (int c = imaging::coNone; c < imaging::kTIFFCompressionCount; ++c)
        if (c != imaging::coLZW)
            saves.push_back({imaging::ikTif, D::Automatic, static_cast<imaging::TCrTIFFCompression>(c)});
    saves.push_back({imaging::ikBmp, D::Automatic, imaging::coLZW, 33, 17});
    return saves;
}

// Saves what the panel shows in every way the conversion offers and reads each file back.
void SweepSaves(imaging::TCrImagePanel& panel, const imaging::TImageFileInfo& info, const QString& tempDir,
                FileResult& result)
{
    const imaging::Graphic* graphic = panel.Picture().graphic();
    // Bitmaps and GIF frames keep their size; icons and metafiles are saved as rendered.
    const bool sized = graphic->kind() == imaging::GraphicKind::Bitmap || graphic->kind() == imaging::GraphicKind::Gif;
    const imaging::TCrTIFFCompression compression = panel.TIFFCompression();
    for (const Save& save : Saves()) {
        const imaging::ImageKind kind = save.kind;
        const int depthBits =
            save.depth == imaging::ColorDepthOption::Automatic ? 0 : imaging::BitsOfDepthOption(save.depth);
        QString step = QStringLiteral("save as %1 at %2 bits").arg(imaging::ExtensionOfKind(kind)).arg(depthBits);
        if (kind == imaging::ikTif)
            step += QStringLiteral(" ") + imaging::TIFFCompressionName(save.compression);
        if (save.width)
            step += QStringLiteral(" resized to %1x%2").arg(save.width).arg(save.height);
        const QString out = QDir(tempDir).filePath(QStringLiteral("saved.") + imaging::ExtensionOfKind(kind));
        QFile::remove(out);
        panel.SetTIFFCompression(save.compression);
        const imaging::TResult r = panel.SaveImageFile(info, out, kind, save.depth, save.width, save.height);
        if (r.Result == imaging::TResult::rsFailed) {
            // Fair refusals, said as such: sides beyond a format's own limit (JPEG's 65500,
            // WebP's 16383), and Modified Huffman rows that libtiff could not read back.
            const QString& why = r.Text;
            const bool oversize =
                std::max(graphic->width(), graphic->height()) > (kind == imaging::ikWebp ? 16383 : 65500) &&
                why == imaging::CodecErrorText(codec::kTooLarge);
            const bool huffman =
                save.compression == imaging::coCCITT && why == imaging::CodecErrorText(codec::kUnsupportedCompression);
            if (!oversize && !huffman)
                result.faults << step + QStringLiteral(": failed: ") + why;
            continue;
        }
        const bool saved = r.Result == imaging::TResult::rsDone;
        if (!saved) {
            result.faults << step + QStringLiteral(": nothing saved from a loaded picture");
            continue;
        }
        codec::Bitmap back;
        QString error;
        if (!imaging::ReadImage(out, back, false, 0, error)) {
            result.faults << step + QStringLiteral(": reported success, read-back fails: ") + error;
        } else {
            Check(result, step + QStringLiteral(" read-back"), BitmapFault(back));
            const int wantWidth = save.width ? save.width : graphic->width();
            const int wantHeight = save.width ? save.height : graphic->height();
            if ((sized || save.width) && (back.width != wantWidth || back.height != wantHeight))
                result.faults << step + QStringLiteral(": read-back %1x%2, expected %3x%4")
                                            .arg(back.width)
                                            .arg(back.height)
                                            .arg(wantWidth)
                                            .arg(wantHeight);
            imaging::TImageInfo written;
            // JPEG holds 8-bit grey or true colour, TGA nothing below 8 bits, WebP true colour.
            const int allowed = kind == imaging::ikJpg    ? (depthBits == 1 ? 8 : 24)
                                : kind == imaging::ikTga  ? std::max(depthBits, 8)
                                : kind == imaging::ikWebp ? 24
                                                          : depthBits;
            if (depthBits && imaging::QueryImageInfo(out, written) && written.Bits > allowed)
                result.faults << step + QStringLiteral(": the file has %1 bits").arg(written.Bits);
        }
        QFile::remove(out);
    }
    panel.SetTIFFCompression(compression);
}

// The three turn commands on the shown picture: a turn that says it worked keeps a whole
// picture, with the sides swapped by a quarter turn.
void SweepTurns(imaging::TCrImagePanel& panel, const imaging::TImageFileInfo& info, FileResult& result)
{
    const struct {
        const char* name;
        bool (imaging::TCrImagePanel::*turn)(const imaging::TImageFileInfo&);
        bool swaps;
    } turns[] = {{"Rotate90", &imaging::TCrImagePanel::Rotate90, true},
                 {"Rotate180", &imaging::TCrImagePanel::Rotate180, false},
                 {"Flip", &imaging::TCrImagePanel::Flip, false}};
    for (const auto& t : turns) {
        const QSize size(panel.Picture().width(), panel.Picture().height());
        if (!(panel.*t.turn)(info))
            continue;
        const QSize want = t.swaps ? size.transposed() : size;
        const QSize now(panel.Picture().width(), panel.Picture().height());
        if (now != want)
            result.faults << QStringLiteral("%1: %2x%3, expected %4x%5")
                                 .arg(QLatin1String(t.name))
                                 .arg(now.width())
                                 .arg(now.height())
                                 .arg(want.width())
                                 .arg(want.height());
        if (const imaging::BitmapGraphic* bmp = panel.Picture().bitmap())
            Check(result, QLatin1String(t.name), BitmapFault(bmp->bitmap()));
    }
}

} // namespace

bool MustBeRejected(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return (path.contains(QLatin1String("/pngsuite/")) && name.startsWith(QLatin1Char('x'))) ||
           path.contains(QLatin1String("/gdk-pixbuf-tests/fail/")) ||
           path.contains(QLatin1String("/image-rs-tests/tests/bad/")) ||
           (path.contains(QLatin1String("/libtiff-test-images/")) && name.contains(QLatin1String("broken")));
}

FileResult SweepFile(const QString& path, const QString& tempDir, long long saveMaxPixels)
{
    FileResult result;
    imaging::TCrImagePanel panel;
    panel.resize(320, 240);
    imaging::TImageFileInfo info;
    result.loaded = imaging::OpenImageFile(panel, path, info);
    if (result.loaded)
        result.kind = info.Kind;
    if (result.loaded) {
        const imaging::PictureHolder& picture = panel.Picture();
        if (!picture.hasGraphic() || picture.empty() || picture.width() <= 0 || picture.height() <= 0) {
            result.faults << QStringLiteral("OpenImageFile: success with an empty picture");
        } else {
            result.pixels = qint64(picture.width()) * picture.height();
            if (const imaging::BitmapGraphic* bmp = picture.bitmap())
                Check(result, QStringLiteral("OpenImageFile"), BitmapFault(bmp->bitmap()));
            if (panel.grab().isNull())
                result.faults << QStringLiteral("paint: no picture drawn");
            if (saveMaxPixels <= 0 || result.pixels <= saveMaxPixels)
                SweepSaves(panel, info, tempDir, result);
            SweepTurns(panel, info, result);
        }
        result.acceptedCorrupt = MustBeRejected(path);
    } else {
        // The load's reason; a reason-less failure is worth a look, and so is a second load
        // that disagrees.
        result.loadError = info.LoadError;
        imaging::TCrImagePanel again;
        imaging::TImageFileInfo other;
        if (again.LoadImageFile(path, other).Ok())
            result.faults << QStringLiteral("LoadImageFile succeeded where OpenImageFile failed");
        if (!other.IsEmpty())
            result.faults << QStringLiteral("LoadImageFile: a failed load left a kind in the info");
    }
    SweepCodecPath(path, result);
    return result;
}

} // namespace sweep
