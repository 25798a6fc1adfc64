// zorvex-cli convert: reads a picture as the viewer does and writes it in another format, depth
// or size, through the viewer's own conversion pipeline. With --to DIR it converts many files
// (and, with -r, folders of them) at once, on one thread per core, never replacing an output
// that exists unless asked to.
#include "imaging/BitmapGraphic.h"
#include "imaging/Crde96.h"
#include "imaging/GifComposer.h"
#include "imaging/GifImage.h"
#include "imaging/Pipeline.h"
#include "browser/Masks.h"
#include "platform/DirReader.h"
#include "platform/TerminationSignals.h"
#include "tools/zorvex-cli/Commands.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace imaging;

const char* const kHelp =
    "usage: zorvex-cli convert [options] IN OUT\n"
    "       zorvex-cli convert [options] IN... --to DIR --format FMT\n"
    "\n"
    "Reads IN by its content (as the viewer does) and writes OUT. With --to, every IN is\n"
    "written into DIR under its own name with the format's extension, in parallel on all cores;\n"
    "an output that exists already is skipped (and counted) unless --overwrite is given.\n"
    "\n"
    "options:\n"
    "  --format bmp|gif|jpg|png|pcx|tif|tga|webp  output format (default: from OUT's extension);\n"
    "                           WebP, AVIF, HEIC/HEIF, JPEG XL, camera RAW and SVG are read, and\n"
    "                           of these only WebP is written\n"
    "  --depth auto|24|8|4|1    colour depth to write (default auto: from the source); for JPEG,\n"
    "                           1 writes an 8-bit grayscale file\n"
    "  --quality N              JPEG and WebP quality, 0 to 100 (default 80)\n"
    "  --lossless               lossless WebP (--quality is then the effort)\n"
    "  --smooth N               JPEG smoothing, 0 to 100 (default 0)\n"
    "  --interlaced             interlaced PNG\n"
    "  --compression none|ccitt|fax3|fax4|lzw|packbits   TIFF compression (default lzw)\n"
    "  --append                 add the picture as a new page of an existing TIFF file\n"
    "  --page N                 the TIFF page to read, from 0 (default 0)\n"
    "  --size WxH               resize to exactly W by H pixels before writing\n"
    "  --fit WxH                resize to fit inside W by H, keeping the aspect ratio, after the\n"
    "                           EXIF orientation is applied; a smaller picture keeps its size.\n"
    "                           Where the reader has a reduced decode (JPEG by DCT scaling; PNG,\n"
    "                           TIFF, BMP, PCX and TGA by block averages) the picture is decoded\n"
    "                           at the least size that still covers the box, then resized\n"
    "                           smoothly as the picture panel does\n"
    "  --enlarge                with --fit, enlarge a picture smaller than the box too\n"
    "  --frame N                for a GIF: frame N from 0, composed as the viewer shows it\n"
    "                           (on white where it is transparent), at the logical screen's size\n"
    "  --no-dither              reduce colours without dithering (reading and writing)\n"
    "  --allow-truncated        convert a file that ends early (what it holds; the rest is\n"
    "                           background) instead of refusing it\n"
    "  --to DIR                 output folder for one or more inputs\n"
    "  -r, --recursive          inputs that are folders are walked (hidden files and folders and\n"
    "                           linked folders are left out); their tree is recreated under DIR\n"
    "  --mask TEXT              in walked folders, only names that match the file list's mask,\n"
    "                           for example \"*.jpg;*.png\" (default: every file the viewer reads)\n"
    "  --suffix TEXT            add TEXT to each output name before its extension (with --to)\n"
    "  --overwrite              replace outputs that exist (default with --to: skip them)\n"
    "  --jobs N                 convert N files at once (default: one per core)\n"
    "  --quiet                  no progress line and no summary; failures are still listed\n"
    "  --                       the end of the options: every later argument is a file\n"
    "\n"
    "On a terminal a batch shows one progress line (done/total, files per second, time left)\n"
    "and ends with a summary: converted, skipped, failed, and each failure's reason. Into a\n"
    "pipe only skips and failures are reported.\n"
    "Exit status 0 when every file was converted or skipped, 1 when any failed, 2 for a wrong\n"
    "command line.\n";

struct Options {
    std::optional<ImageKind> kind;
    ColorDepthOption depth = ColorDepthOption::Automatic;
    TWriteOptions write;
    int page = 0;
    int frame = -1;
    int width = 0; // --size
    int height = 0;
    int fitWidth = 0; // --fit
    int fitHeight = 0;
    bool enlarge = false;
    bool allowTruncated = false;
    bool recursive = false;
    bool overwrite = false;
    bool quiet = false;
    std::optional<QString> mask;
    QString suffix;
    int jobs = 0; // 0: one per core
    QString toDir;
    QStringList positional;
};

std::optional<ImageKind> writableKind(const QString& name)
{
    QString n = name.toLower();
    if (n == QLatin1String("jpeg"))
        n = QStringLiteral("jpg");
    else if (n == QLatin1String("tiff"))
        n = QStringLiteral("tif");
    const ImageKind kind = KindFromExtension(n);
    if (kind > ikTga && kind != ikWebp)
        return std::nullopt;
    return kind;
}

bool parseInt(const char* text, int lo, int hi, int& out)
{
    bool ok = false;
    const int v = QString::fromLocal8Bit(text).toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool parseSize(const QString& text, int& width, int& height)
{
    const QStringList wh = text.toLower().split('x');
    bool okW = false, okH = false;
    if (wh.size() == 2) {
        width = wh[0].toInt(&okW);
        height = wh[1].toInt(&okH);
    }
    return okW && okH && width >= 1 && height >= 1 && width <= codec::kMaxDimension && height <= codec::kMaxDimension;
}

// The options that take no value, and what each sets.
struct Flag {
    const char* name;
    void (*set)(Options&);
};
const Flag kFlags[] = {
    {"--interlaced", [](Options& o) { o.write.PNGInterlaced = true; }},
    {"--append", [](Options& o) { o.write.TIFFAppend = true; }},
    {"--lossless", [](Options& o) { o.write.WebPLossless = true; }},
    {"--no-dither", [](Options& o) { o.write.Dither = false; }},
    {"--allow-truncated", [](Options& o) { o.allowTruncated = true; }},
    {"--enlarge", [](Options& o) { o.enlarge = true; }},
    {"--recursive", [](Options& o) { o.recursive = true; }},
    {"--overwrite", [](Options& o) { o.overwrite = true; }},
    {"--quiet", [](Options& o) { o.quiet = true; }},
};

const Flag* findFlag(const QString& opt)
{
    for (const Flag& f : kFlags)
        if (opt == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// One option with its value; empty on success, else what is wrong with it.
QString parseValued(const QString& opt, const char* v, Options& o)
{
    const QString text = QString::fromLocal8Bit(v);
    if (opt == "--format") {
        o.kind = writableKind(text);
        if (!o.kind)
            return "unknown format '" + text + "'";
    } else if (opt == "--depth") {
        static const std::pair<const char*, ColorDepthOption> depths[] = {{"auto", ColorDepthOption::Automatic},
                                                                          {"24", ColorDepthOption::TrueColor},
                                                                          {"8", ColorDepthOption::Colors256},
                                                                          {"4", ColorDepthOption::Colors16},
                                                                          {"1", ColorDepthOption::BlackWhite}};
        const auto found = std::find_if(std::begin(depths), std::end(depths),
                                        [&](const auto& d) { return text == QLatin1String(d.first); });
        if (found == std::end(depths))
            return "unknown depth '" + text + "'";
        o.depth = found->second;
    } else if (opt == "--quality") {
        if (!parseInt(v, 0, 100, o.write.JPEGQuality))
            return "--quality takes 0 to 100";
    } else if (opt == "--smooth") {
        if (!parseInt(v, 0, 100, o.write.JPEGSmoothing))
            return "--smooth takes 0 to 100";
    } else if (opt == "--compression") {
        static const char* const names[] = {"none", "ccitt", "fax3", "fax4", "lzw", "packbits"};
        int found = -1;
        for (int c = 0; c < kTIFFCompressionCount; ++c)
            if (text == QLatin1String(names[c]))
                found = c;
        if (found < 0)
            return "unknown compression '" + text + "'";
        o.write.TIFFCompression = static_cast<TCrTIFFCompression>(found);
    } else if (opt == "--page") {
        if (!parseInt(v, 0, 32767, o.page))
            return "--page takes a page number from 0";
    } else if (opt == "--frame") {
        if (!parseInt(v, 0, 1 << 30, o.frame))
            return "--frame takes a frame number from 0";
    } else if (opt == "--size") {
        if (!parseSize(text, o.width, o.height))
            return "--size takes WxH, for example 640x480";
    } else if (opt == "--fit") {
        if (!parseSize(text, o.fitWidth, o.fitHeight))
            return "--fit takes WxH, for example 1600x1600";
    } else if (opt == "--jobs") {
        if (!parseInt(v, 1, 1024, o.jobs))
            return "--jobs takes 1 to 1024";
    } else if (opt == "--mask") {
        o.mask = text;
    } else if (opt == "--suffix") {
        // The suffix names a file inside its folder: it may not lead anywhere else.
        if (text.contains('/'))
            return "--suffix may not contain '/'";
        o.suffix = text;
    } else if (opt == "--to") {
        o.toDir = platform::DecodeFileName(v);
    } else {
        return "unknown option " + opt;
    }
    return {};
}

// The options that only make sense together or apart; empty when they fit.
QString checkCombination(const Options& o)
{
    if (o.toDir.isEmpty() && o.positional.size() != 2)
        return "give IN and OUT, or inputs with --to DIR";
    if (!o.toDir.isEmpty() && o.positional.isEmpty())
        return "no input files";
    if (!o.toDir.isEmpty() && !o.kind)
        return "--to needs --format";
    if (!o.toDir.isEmpty() && o.frame >= 0)
        return "--frame converts one IN to one OUT";
    if (o.width && o.fitWidth)
        return "give --size or --fit, not both";
    if (o.enlarge && !o.fitWidth)
        return "--enlarge goes with --fit";
    if (o.toDir.isEmpty() && (o.recursive || o.mask || !o.suffix.isEmpty()))
        return "-r, --mask and --suffix name the outputs of --to DIR";
    return {};
}

// Empty on success, else what is wrong with the command line.
QString parse(int argc, char** argv, Options& o)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && !std::strcmp(a, "--")) {
            options = false;
        } else if (options && !std::strcmp(a, "-r")) {
            o.recursive = true;
        } else if (options && !std::strncmp(a, "--", 2)) {
            const QString opt = QString::fromLatin1(a);
            if (const Flag* flag = findFlag(opt)) {
                flag->set(o);
                continue;
            }
            if (i + 1 >= argc)
                return opt + " needs a value";
            if (QString error = parseValued(opt, argv[++i], o); !error.isEmpty())
                return error;
        } else {
            o.positional << platform::DecodeFileName(a);
        }
    }
    return checkCombination(o);
}

struct Job {
    QString in, out, error;
    QByteArray temporary = {}; // the file being written, while it is
    bool skipped = false;      // the output existed and --overwrite was not given
};

// The files of a folder and its subfolders that the walk takes, as paths relative to root, in
// name order. Hidden entries are left out as the file list leaves them out, and so are linked
// folders, which could lead back up the tree.
void walk(const QString& root, const QString& relative, const Options& o, const browser::TMaskList* masks,
          QStringList& found)
{
    const QString folder = relative.isEmpty() ? root : root + '/' + relative;
    QStringList files, folders;
    platform::ReadDir(folder, platform::DirDetail::Full, [&](const platform::DirEntry& e) {
        const QString name = platform::DecodeFileName(e.name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || (e.attributes & platform::kAttrHidden))
            return true;
        if (e.attributes & platform::kAttrDirectory) {
            struct stat st {};
            if (::lstat(platform::EncodeFileName(folder + '/' + name).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                folders << name;
        } else if (browser::PassesAttributeFilter(e.attributes, browser::kDefaultFileTypes)) {
            const bool taken = masks ? browser::MatchesMaskList(browser::MaskKey(name), masks)
                                     : KindFromExtension(QFileInfo(name).suffix()) != ikNone;
            if (taken)
                files << name;
        }
        return true;
    });
    files.sort();
    folders.sort();
    const QString prefix = relative.isEmpty() ? QString() : relative + '/';
    for (const QString& f : files)
        found << prefix + f;
    for (const QString& d : folders)
        walk(root, prefix + d, o, masks, found);
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(platform::EncodeFileName(path).constData(), &st) == 0;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(platform::EncodeFileName(a).constData(), &sa) == 0 &&
           ::stat(platform::EncodeFileName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Creates folder and the folders above it that are missing; empty on success, else the reason.
QString makeFolders(const QString& folder)
{
    const QByteArray path = platform::EncodeFileName(folder);
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const QByteArray part = path.left(at);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create the folder %1: %2")
                .arg(platform::FileNameForDisplay(platform::DecodeFileName(part.toStdString())),
                     QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

// The jobs of the command line: IN to OUT, or every IN (and every file below a folder IN with
// -r) into the --to folder. Empty, with the reason in problem, when there is nothing to convert.
std::vector<Job> planJobs(Options& o, QString& problem)
{
    if (o.toDir.isEmpty()) {
        const QString out = o.positional[1];
        if (!o.kind)
            o.kind = writableKind(QFileInfo(out).suffix());
        if (!o.kind) {
            problem = out + ": cannot tell the format from the name; give --format";
            return {};
        }
        Job job{o.positional[0], out, {}};
        if (sameFile(job.in, job.out) && !o.write.TIFFAppend)
            job.error = QStringLiteral("the output is the input file; not converted");
        return {job};
    }
    if (const QString reason = makeFolders(o.toDir); !reason.isEmpty()) {
        problem = reason;
        return {};
    }
    browser::TMaskList masks;
    if (o.mask)
        browser::SplitMasks(*o.mask, masks);
    const QString ext = '.' + ExtensionOfKind(*o.kind);
    std::vector<Job> jobs;
    QHash<QString, QString> taken; // output to the input that has it
    auto add = [&](const QString& in, const QString& relativeDir) {
        QString name = QFileInfo(in).completeBaseName() + o.suffix + ext;
        const QString out = QDir(o.toDir).filePath(relativeDir.isEmpty() ? name : relativeDir + '/' + name);
        Job job{in, out, {}};
        if (const auto it = taken.constFind(out); it != taken.constEnd())
            job.error = QStringLiteral("another input has the same name (%1); not converted").arg(*it);
        else if (sameFile(in, out) && !o.write.TIFFAppend)
            job.error = QStringLiteral("the output is the input file; not converted");
        else if (!o.overwrite && !o.write.TIFFAppend && exists(out))
            job.skipped = true;
        taken.insert(out, in);
        jobs.push_back(job);
    };
    for (const QString& in : o.positional) {
        if (!(platform::PathAttributes(in) & platform::kAttrDirectory)) {
            add(in, {});
            continue;
        }
        if (!o.recursive) {
            jobs.push_back(Job{in, {}, QStringLiteral("is a folder (-r converts the files below it)")});
            continue;
        }
        QString root = in;
        while (root.size() > 1 && root.endsWith('/'))
            root.chop(1);
        QStringList found;
        walk(root, {}, o, o.mask ? &masks : nullptr, found);
        for (const QString& relative : found) {
            const QString dir = QFileInfo(relative).path();
            add((root == QLatin1String("/") ? root : root + '/') + relative,
                dir == QLatin1String(".") ? QString() : dir);
        }
    }
    if (jobs.empty())
        problem = QStringLiteral("no input files found");
    return jobs;
}

// Metafiles and SVG drawings draw text with the system's fonts, which only a GUI application can reach:
// one offscreen application serves every thread. Other pictures need no application at all.
std::unique_ptr<QGuiApplication> applicationForFonts(const std::vector<Job>& jobs)
{
    if (QCoreApplication::instance())
        return nullptr;
    const bool metafiles = std::any_of(jobs.begin(), jobs.end(), [](const Job& job) {
        const ImageKind kind = KindFromExtension(QFileInfo(job.in).suffix());
        return job.error.isEmpty() && (kind == ikWmf || kind == ikEmf || kind == ikSvg);
    });
    if (!metafiles)
        return nullptr;
    static int argc = 3;
    static char arg0[] = "zorvex-cli", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// --frame N: the GIF frame composed as the panel shows it, on white.
QString composeFrame(const TLoadedPicture& loaded, int n, std::unique_ptr<Graphic>& frame)
{
    const auto* gif =
        loaded.Picture->kind() == GraphicKind::Gif ? static_cast<const GifImage*>(loaded.Picture.get()) : nullptr;
    if (!gif)
        return QStringLiteral("--frame is for GIF files");
    if (n >= gif->frameCount())
        return QStringLiteral("there is no frame %1; the file has %2").arg(n).arg(gif->frameCount());
    GifComposer composer;
    frame = BitmapGraphic::fromImage(ComposeGifFrame(composer, *gif, n, Qt::white, gif->transparent()));
    return {};
}

// The size --fit gives a picture of width x height: the largest that fits the box with the
// same aspect ratio, no larger than the picture unless enlarging. Empty: keep the picture's size.
QSize fittedSize(int width, int height, const Options& o)
{
    if (!o.fitWidth || width <= 0 || height <= 0)
        return {};
    const double scale = std::min(double(o.fitWidth) / width, double(o.fitHeight) / height);
    if (scale >= 1.0 && !o.enlarge)
        return {};
    const QSize size(std::clamp(int(std::lround(width * scale)), 1, o.fitWidth),
                     std::clamp(int(std::lround(height * scale)), 1, o.fitHeight));
    return size == QSize(width, height) ? QSize() : size;
}

mode_t g_fileMode = 0644; // new files' mode under the process's umask

// The temporary files being written, one slot per job, for a signal that ends the program to
// remove: the paths stay in their jobs until the end, so the handler never reads freed memory.
std::unique_ptr<std::atomic<const char*>[]> g_temporaries;
std::size_t g_temporaryCount = 0;

void removeTemporaries() noexcept
{
    for (std::size_t i = 0; i < g_temporaryCount; ++i)
        if (const char* path = g_temporaries[i].load())
            ::unlink(path);
}

// Writes a new output without ever replacing a file of its name, also not one that another
// program made while this one worked (skipped is then set): into a temporary file beside it,
// which then takes the name only if it is still free.
QString writeAsNew(Job& job, std::atomic<const char*>& slot, const std::function<QString(const QString&)>& write)
{
    const QString& out = job.out;
    bool& skipped = job.skipped;
    const QFileInfo target(out);
    const QString folder = target.path();
    QByteArray& pattern = job.temporary;
    pattern = platform::EncodeFileName(folder + "/." + target.fileName() + ".XXXXXX");
    slot = pattern.constData();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        slot = nullptr;
        return QStringLiteral("%1: %2").arg(CodecErrorText(codec::kCannotCreate),
                                            QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::fchmod(fd, g_fileMode);
    ::close(fd);
    const QString temporary = platform::DecodeFileName(pattern.toStdString());
    QString error = write(temporary);
    if (error.isEmpty()) {
        if (const int e = platform::RenameInFolder(folder, QFileInfo(temporary).fileName(), target.fileName())) {
            if (e == EEXIST)
                skipped = true;
            else
                error = QStringLiteral("cannot name the output: %1").arg(QString::fromLocal8Bit(std::strerror(e)));
        }
    }
    if (!error.isEmpty() || skipped)
        ::unlink(pattern.constData());
    slot = nullptr;
    return error;
}

// One file through the pipeline the window's conversion runs: load, refuse a truncated file
// unless allowed, then flatten, resize, depth and write. spread: no file waits for a core, so
// the resize may take more than one. Empty on success, else the reason.
QString convertOne(Job& job, const Options& o, bool spread, std::atomic<const char*>& slot)
{
    TLoadOptions load;
    load.Dither = o.write.Dither;
    load.Page = o.page;
    if (o.fitWidth && !o.enlarge) {
        load.FitWidth = o.fitWidth;
        load.FitHeight = o.fitHeight;
    }
    // The loader's reasons are about pictures; a file that cannot be reached at all says why.
    if (::access(platform::EncodeFileName(job.in).constData(), R_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    TLoadedPicture loaded;
    if (const TResult r = LoadPicture(job.in, load, loaded); !r.Ok())
        return r.Text;
    if (loaded.Info.Truncated && !o.allowTruncated)
        return QStringLiteral("the file is truncated (--allow-truncated converts what it holds)");
    std::unique_ptr<Graphic> frame;
    if (o.frame >= 0)
        if (const QString problem = composeFrame(loaded, o.frame, frame); !problem.isEmpty())
            return problem;
    const Graphic& picture = frame ? *frame : *loaded.Picture;
    TSaveContext context;
    context.ResizeOnThreads = spread;
    int width = o.width, height = o.height;
    if (const QSize fitted = fittedSize(picture.width(), picture.height(), o); !fitted.isEmpty()) {
        width = fitted.width();
        height = fitted.height();
        context.MetafileSize = fitted; // drawn at the size, not enlarged from a small drawing
    } else if (o.fitWidth) {
        const auto* bitmap = dynamic_cast<const BitmapGraphic*>(&picture);
        if (bitmap && bitmap->bitmap().fullWidth > 0) {
            // A reduced decode that already equals the fitted size.
            width = bitmap->bitmap().width;
            height = bitmap->bitmap().height;
        }
    }
    auto write = [&](const QString& path) -> QString {
        const TResult r = SaveGraphic(picture, loaded.Info, path, *o.kind, o.depth, width, height, o.write, context);
        if (r.Result == TResult::rsNothing)
            return QStringLiteral("the picture is empty");
        return r.Text;
    };
    // The tree below the --to folder is made as files arrive; a single OUT's folder must exist.
    if (!o.toDir.isEmpty())
        if (const QString problem = makeFolders(QFileInfo(job.out).path()); !problem.isEmpty())
            return problem;
    // The writers replace a file only once its new content is whole, keeping its mode and owner.
    if (o.write.TIFFAppend || o.overwrite || o.toDir.isEmpty())
        return write(job.out);
    return writeAsNew(job, slot, write);
}

QString duration(double seconds)
{
    const long s = std::lround(std::max(0.0, seconds));
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QChar('0'))
                           .arg(s % 60, 2, 10, QChar('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

// The batch's one updating line on a terminal: done/total, files per second, time left.
class Progress {
public:
    Progress(std::size_t total, bool shown) : total_(total), shown_(shown) {}
    ~Progress() { stop(); }

    void start()
    {
        if (!shown_)
            return;
        began_ = std::chrono::steady_clock::now();
        painter_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stopping_) {
                paint();
                wake_.wait_for(lock, std::chrono::milliseconds(250));
            }
        });
    }
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            if (shown_ && painter_.joinable())
                std::fputs("\r\033[K", stderr);
        }
        wake_.notify_all();
        if (painter_.joinable())
            painter_.join();
    }
    void fileDone(bool failed)
    {
        ++done_;
        if (failed)
            ++failed_;
    }

private:
    void paint() // under mutex_
    {
        const std::size_t done = done_;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        const double rate = seconds > 0 ? done / seconds : 0;
        QString line = QStringLiteral("%1/%2 files").arg(done).arg(total_);
        if (done > 0 && seconds > 0.5)
            line += QStringLiteral(", %1 files/s, %2 left").arg(rate, 0, 'f', 1).arg(duration((total_ - done) / rate));
        if (failed_)
            line += QStringLiteral(", %1 failed").arg(std::size_t(failed_));
        std::fprintf(stderr, "\r%s\033[K", qPrintable(line));
        std::fflush(stderr);
    }

    std::size_t total_;
    bool shown_;
    std::atomic<std::size_t> done_{0}, failed_{0};
    std::chrono::steady_clock::time_point began_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread painter_;
};

// Converts every job that is neither refused nor skipped on --jobs threads, each taking the next
// job from a shared counter.
void runJobs(std::vector<Job>& jobs, const Options& o, Progress& progress)
{
    std::vector<Job*> todo;
    for (Job& job : jobs)
        if (job.error.isEmpty() && !job.skipped)
            todo.push_back(&job);
    const unsigned cores = o.jobs > 0 ? unsigned(o.jobs) : std::max(1u, std::thread::hardware_concurrency());
    const unsigned count = std::max(1u, std::min<unsigned>(cores, static_cast<unsigned>(todo.size())));
    std::atomic<std::size_t> next{0};
    g_temporaries = std::make_unique<std::atomic<const char*>[]>(todo.size());
    g_temporaryCount = todo.size();
    platform::AddTerminationCleanup(removeTemporaries);
    auto worker = [&] {
        for (std::size_t k; (k = next++) < todo.size();) {
            Job& job = *todo[k];
            // While files wait, every thread has one already; the last ones may use idle cores.
            job.error = convertOne(job, o, k + count >= todo.size() && o.jobs == 0, g_temporaries[k]);
            progress.fileDone(!job.error.isEmpty());
        }
    };
    progress.start();
    std::vector<std::thread> threads;
    try {
        for (unsigned t = 1; t < count; ++t)
            threads.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started share the files, this one too.
    }
    worker();
    for (std::thread& t : threads)
        t.join();
    progress.stop();
}

int convert(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    Options o;
    if (const QString problem = parse(argc, argv, o); !problem.isEmpty()) {
        std::fprintf(stderr, "zorvex-cli convert: %s\n(see zorvex-cli convert --help)\n", qPrintable(problem));
        return 2;
    }
    const mode_t mask = ::umask(0); // read back at once, before any thread makes files
    ::umask(mask);
    g_fileMode = 0666 & ~mask;
    InitCodec(QStringLiteral("zorvex-cli"));
    // Pictures are converted in the colours they are stored in, and their profile goes with them
    // into the output (fitted and resized ones too): nothing is shown, so nothing is corrected.
    imaging::SetDisplayColours({false, nullptr});
    QString problem;
    std::vector<Job> jobs = planJobs(o, problem);
    if (jobs.empty()) {
        std::fprintf(stderr, "zorvex-cli convert: %s\n", qPrintable(problem));
        return 1;
    }
    const std::unique_ptr<QGuiApplication> app = applicationForFonts(jobs);
    const bool batch = !o.toDir.isEmpty();
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    Progress progress(jobs.size(), batch && terminal && !o.quiet);
    runJobs(jobs, o, progress);

    std::size_t converted = 0, skipped = 0, failed = 0;
    for (const Job& job : jobs) {
        if (!job.error.isEmpty())
            ++failed;
        else if (job.skipped)
            ++skipped;
        else
            ++converted;
    }
    if (batch && !o.quiet && (terminal || skipped || failed)) {
        std::fprintf(stderr, "zorvex-cli: converted %zu, skipped %zu, failed %zu%s\n", converted, skipped, failed,
                     skipped ? " (skipped: the output exists; --overwrite replaces it)" : "");
    }
    for (const Job& job : jobs)
        if (!job.error.isEmpty())
            std::fprintf(stderr, "zorvex-cli: %s: %s\n", qPrintable(platform::FileNameForDisplay(job.in)),
                         qPrintable(job.error));
    return failed ? 1 : 0;
}

cli::Register reg("convert", "convert pictures to another format, depth or size", convert);

} // namespace
