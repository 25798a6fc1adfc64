#include "imaging/Crde96.h"

#include "codec/EpsRender.h"
#include "platform/DirReader.h"
#include "platform/ScreenProfile.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <array>
#include <mutex>

namespace imaging {
namespace {

using Reader = codec::Status (*)(const char* path, int bits, bool dither, int page, codec::Bitmap& out,
                                 const codec::ReadContext* ctx);
using Writer = codec::Status (*)(const char* path, int bits, const TWriteOptions& options, const codec::Bitmap& bmp);

struct KindEntry {
    const char* extension;
    const char* filter;
    const char* formatName; // the probe's name for the kind; null for kinds the codec never names
    Reader reader;
    Writer writer;
};

// One row per kind, in kind order: the program's format table.
const std::array<KindEntry, kImageKindCount> kKinds = {{
    {"bmp", "Windows bitmaps (*.bmp)|*.bmp", "BMP",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readbmpfile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writebmpfile(p, b, w.Dither, m);
     }},
    {"gif", "Compuserve GIF (*.gif)|*.gif", "GIF",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readgiffile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writegiffile(p, b, w.Dither, m);
     }},
    {"jpg", "JPEG images (*.jpg)|*.jpg", "JPEG",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readjpgfile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writejpgfile(p, w.JPEGQuality, w.JPEGSmoothing, b, m);
     }},
    {"png", "PNG images (*.png)|*.png", "PNG",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readpngfile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writepngfile(p, b, w.PNGInterlaced, w.Dither, m);
     }},
    {"pcx", "ZSoft PCX (*.pcx)|*.pcx", "PCX",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readpcxfile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writepcxfile(p, b, w.Dither, m);
     }},
    {"tif", "TIFF images (*.tif)|*.tif", "TIFF",
     [](const char* p, int b, bool d, int page, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readtiffile(p, b, d, page, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writetiffile(p, TIFFCompressionTag(w.TIFFCompression), b, w.TIFFAppend, w.Dither, m);
     }},
    {"tga", "TGA images (*.tga)|*.tga", "TGA",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readtgafile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writetgafile(p, b, w.Dither, m);
     }},
    {"eps", "EPS images (*.eps)|*.eps", "EPS",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readepsfile(p, b, d, o, c);
     },
     nullptr},
    {"pcd", "PCD images (*.pcd)|*.pcd", "PCD",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readpcdfile(p, b, d, o, c);
     },
     nullptr},
    {"ico", "Icons (*.ico)|*.ico", nullptr, nullptr, nullptr},
    {"wmf", "Windows metafiles (*.wmf)|*.wmf", nullptr, nullptr, nullptr},
    {"emf", "Enhanced Metafiles (*.emf)|*.emf", nullptr, nullptr, nullptr},
    {"cur", "Cursor images (*.cur)|*.cur", nullptr, nullptr, nullptr},
    {"ani", "Animated cursors (*.ani)|*.ani", nullptr, nullptr, nullptr},
    {"exe", "Executables (*.exe;*.dll)|*.exe;*.dll", nullptr, nullptr, nullptr},
    {"---", "All files|*.*", nullptr, nullptr, nullptr},
    {"webp", "WebP images (*.webp)|*.webp", "WebP",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readwebpfile(p, b, d, o, c);
     },
     [](const char* p, int b, const TWriteOptions& w, const codec::Bitmap& m) {
         return codec::writewebpfile(p, w.WebPQuality >= 0 ? w.WebPQuality : w.JPEGQuality, w.WebPLossless, b, w.Dither,
                                     m);
     }},
    {"avif", "AVIF images (*.avif)|*.avif", "AVIF",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readaviffile(p, b, d, o, c);
     },
     nullptr},
    {"heic", "HEIF images (*.heic;*.heif)|*.heic;*.heif", "HEIC",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readheiffile(p, b, d, o, c);
     },
     nullptr},
    {"jxl", "JPEG XL images (*.jxl)|*.jxl", "JPEG XL",
     [](const char* p, int b, bool d, int, codec::Bitmap& o, const codec::ReadContext* c) {
         return codec::readjxlfile(p, b, d, o, c);
     },
     nullptr},
    {"dng",
     "Camera RAW previews (*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2)|*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2",
     "RAW",
     [](const char* p, int b, bool d, int, codec::Bitmap& o,
        const codec::ReadContext* c) { return codec::readrawfile(p, b, d, o, c); },
     nullptr},
    {"svg", "SVG drawings (*.svg)|*.svg", nullptr, nullptr, nullptr},
}};

// The later kinds' other extensions and format names.
struct Alias {
    const char* text;
    ImageKind kind;
};
constexpr Alias kMoreExtensions[] = {{"heif", ikHeic}, {"cr2", ikRaw}, {"cr3", ikRaw}, {"nef", ikRaw},
                                     {"arw", ikRaw},   {"orf", ikRaw}, {"raf", ikRaw}, {"rw2", ikRaw}};
constexpr Alias kMoreFormatNames[] = {{"HEIF", ikHeic}};

struct CompressionEntry {
    int tag;
    const char* name;
};
const std::array<CompressionEntry, kTIFFCompressionCount> kCompressions = {{
    {1, "None"},
    {2, "CCITT"},
    {3, "FaxCCITT3"},
    {4, "FaxCCITT4"},
    {5, "LZW"},
    {32773, "PackBits"},
}};

const KindEntry& entry(ImageKind kind) { return kKinds[kind < kImageKindCount ? kind : ikNone]; }

// Colours for a depth; 24 bits and more are "true colour", 16777216.
int coloursOf(int bits)
{
    if (bits <= 0)
        return 0;
    return bits >= 24 ? 16777216 : 1 << bits;
}

// The module's start-up step: the codec is initialised before any window exists.
const bool codecStarted = (codec::InitDll("desktop"), true);

} // namespace

int TIFFCompressionTag(TCrTIFFCompression compression)
{
    return compression < kTIFFCompressionCount ? kCompressions[compression].tag : 1;
}

QString TIFFCompressionName(TCrTIFFCompression compression)
{
    return QString::fromLatin1(compression < kTIFFCompressionCount ? kCompressions[compression].name : "None");
}

QString TIFFCompressionNameOfTag(int tag)
{
    for (const CompressionEntry& c : kCompressions)
        if (c.tag == tag)
            return QString::fromLatin1(c.name);
    return QStringLiteral("None");
}

void InitCodec(const QString& window) { codec::InitDll(window.toUtf8().constData()); }

void EndExternalRenders() noexcept
{
    codec::endEpsRenders();
    codec::removeSaveTemporaries();
}

ImageKind KindFromExtension(const QString& ext)
{
    QString e = ext.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    for (int k = 0; k <= ikAni; ++k)
        if (e == QLatin1String(kKinds[k].extension))
            return static_cast<ImageKind>(k);
    for (int k = ikWebp; k < kImageKindCount; ++k)
        if (e == QLatin1String(kKinds[k].extension))
            return static_cast<ImageKind>(k);
    for (const Alias& a : kMoreExtensions)
        if (e == QLatin1String(a.text))
            return a.kind;
    return ikNone;
}

QString ExtensionOfKind(ImageKind kind) { return QString::fromLatin1(entry(kind).extension); }
QString FilterOfKind(ImageKind kind) { return QString::fromLatin1(entry(kind).filter); }

ImageKind KindFromFormatName(const QString& name)
{
    for (int k = 0; k < kImageKindCount; ++k)
        if (kKinds[k].formatName && name == QLatin1String(kKinds[k].formatName))
            return static_cast<ImageKind>(k);
    for (const Alias& a : kMoreFormatNames)
        if (name == QLatin1String(a.text))
            return a.kind;
    return ikNone;
}

namespace {
std::mutex displayColoursMutex;
TDisplayColours displayColours;
} // namespace

void SetDisplayColours(const TDisplayColours& colours)
{
    std::lock_guard lock(displayColoursMutex);
    displayColours = colours;
}

TDisplayColours DisplayColours()
{
    std::lock_guard lock(displayColoursMutex);
    return displayColours;
}

void UseDisplayColours(bool managed)
{
    static const codec::IccProfile screen = []() -> codec::IccProfile {
        const QByteArray bytes = platform::ScreenIccProfile();
        if (bytes.isEmpty())
            return nullptr;
        return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    }();
    SetDisplayColours({managed, screen});
}

void ApplyDisplayColours(codec::ReadContext& context)
{
    if (!context.colourManaged)
        return;
    const TDisplayColours display = DisplayColours();
    context.colourManaged = display.Managed;
    if (!context.screenProfile)
        context.screenProfile = display.ScreenProfile;
}

int DisplayDepth()
{
    // QScreen belongs to the GUI thread; elsewhere (and without a screen) count as true colour.
    // A plain QCoreApplication (the command line) has no screen: qGuiApp must not be touched.
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return 24;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 24;
    const int depth = screen->depth();
    return depth == 16 || depth > 24 || depth <= 0 ? 24 : depth;
}

int BitmapDepth(const codec::Bitmap& bitmap) { return bitmap.empty() ? 0 : bitmap.bits; }

bool QueryImageInfo(const QString& path, TImageInfo& info, QString* reason)
{
    const QFileInfo file(path);
    if (file.exists() && file.isFile() && file.size() == 0) {
        if (reason)
            *reason = QStringLiteral("The file is empty");
        return false;
    }
    info.Kind = ikNone;
    info.PageCount = 0;
    const QByteArray native = platform::EncodeFileName(path);
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        int width = 0, height = 0, compression = 0, pages = 0, bits = 0;
        if (const codec::Status s = codec::getinfo(native.constData(), width, height, compression, pages, bits);
            s != codec::kOk) {
            if (reason)
                *reason = CodecErrorText(s);
            return false;
        }
        info.FormatName = QStringLiteral("TIFF");
        info.Description = TIFFCompressionNameOfTag(compression);
        info.Width = width;
        info.Height = height;
        info.Bits = bits;
        info.PageCount = pages;
        info.Colors = coloursOf(bits);
    } else {
        codec::FileInfo fi;
        if (const codec::Status s = codec::fileinfo(native.constData(), fi); s != codec::kOk) {
            if (reason)
                *reason = CodecErrorText(s);
            return false;
        }
        info.FormatName = QString::fromStdString(fi.name);
        info.Description = QString::fromStdString(fi.description);
        info.Width = fi.width;
        info.Height = fi.height;
        info.Bits = fi.bits;
        info.Colors = fi.colors;
    }
    info.Kind = KindFromFormatName(info.FormatName);
    return true;
}

bool ReadImage(const QString& path, codec::Bitmap& bitmap, bool dither, int page, QString& error,
               const codec::ReadContext* context, int displayDepth)
{
    TImageInfo info;
    const bool probed = QueryImageInfo(path, info);
    const int requested = std::min(displayDepth > 0 ? displayDepth : DisplayDepth(), probed ? info.Bits : 0);
    if (!probed || info.Width == 0 || info.Height == 0) {
        error = QStringLiteral("Zero width or height of image");
        return false;
    }
    const Reader reader = entry(info.Kind).reader;
    codec::ReadContext coloured = context ? *context : codec::ReadContext{};
    ApplyDisplayColours(coloured);
    context = &coloured;
    codec::Bitmap result;
    const QByteArray native = platform::EncodeFileName(path);
    const codec::Status status =
        reader ? reader(native.constData(), requested, dither, page, result, context) : codec::Status(0);
    if (status != codec::kOk || result.empty()) {
        error = status != codec::kOk ? CodecErrorText(status) : QStringLiteral("Reading bad image");
        return false;
    }
    bitmap = std::move(result);
    return true;
}

bool WriteImage(const codec::Bitmap& bitmap, const QString& path, ImageKind kind, ColorDepthOption depth,
                int sourceBits, const TWriteOptions& options, QString& error)
{
    const int bits = depth == ColorDepthOption::Automatic ? AutoDepth(kind, sourceBits) : BitsOfDepthOption(depth);
    const Writer writer = entry(kind).writer;
    const QByteArray native = platform::EncodeFileName(path);
    const codec::Status status = writer ? writer(native.constData(), bits, options, bitmap) : codec::Status(0);
    if (status == codec::kOk)
        return true;
    error = CodecErrorText(status);
    return false;
}

int AutoDepth(ImageKind kind, int bits)
{
    if (bits <= 0)
        return 0;
    switch (kind) {
    case ikBmp:
    case ikPcx:
    case ikTif: return bits > 8 ? 24 : bits >= 5 ? 8 : bits >= 2 ? 4 : 1;
    case ikGif: return bits <= 4 ? 4 : 8;
    case ikJpg: return bits == 1 ? 1 : 24;
    case ikPng: return bits > 8 ? 24 : bits >= 5 ? 8 : 4;
    default: return bits;
    }
}

int BitsOfDepthOption(ColorDepthOption depth)
{
    switch (depth) {
    case ColorDepthOption::BlackWhite: return 1;
    case ColorDepthOption::Colors16: return 4;
    case ColorDepthOption::Colors256: return 8;
    default: return 24;
    }
}

codec::Status Rotate90Bitmap(codec::Bitmap& bitmap, int depth) { return codec::RotateDdb90(depth, bitmap); }
codec::Status Rotate180Bitmap(codec::Bitmap& bitmap, int depth) { return codec::RotateDdb180(depth, bitmap); }
codec::Status FlipBitmap(codec::Bitmap& bitmap, int depth) { return codec::FlipDdb(depth, bitmap); }

QString CodecErrorText(int code)
{
    if (code == codec::kOk)
        return QString();
    if (code >= 0 && code <= codec::kLastStatus)
        return QString::fromUtf8(codec::StatusText(static_cast<codec::Status>(code)));
    return QStringLiteral("Reading bad image");
}

} // namespace imaging
