// zorvex-cli convert: reads a picture as the viewer does and writes it in another format, depth
// or size, through the viewer's own conversion pipeline. With --to DIR it converts many files
// at once, on one thread per core.
#include "imaging/BitmapGraphic.h"
#include "imaging/Crde96.h"
#include "imaging/GifComposer.h"
#include "imaging/GifImage.h"
#include "imaging/Pipeline.h"
#include "tools/zorvex-cli/Commands.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace imaging;

const char* const kHelp =
    "usage: zorvex-cli convert IN OUT [options]\n"
    "       zorvex-cli convert IN... --to DIR --format FMT [options]\n"
    "\n"
    "Reads IN by its content (as the viewer does) and writes OUT. With --to, every IN is\n"
    "written into DIR under its own name with the format's extension, in parallel on all cores.\n"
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
    "  --size WxH               resize to W by H pixels before writing\n"
    "  --frame N                for a GIF: frame N from 0, composed as the viewer shows it\n"
    "                           (on white where it is transparent), at the logical screen's size\n"
    "  --no-dither              reduce colours without dithering (reading and writing)\n"
    "  --allow-truncated        convert a file that ends early (what it holds; the rest is\n"
    "                           background) instead of refusing it\n"
    "  --to DIR                 output folder for one or more inputs\n"
    "\n"
    "Exit status 1, with the reason on standard error, when any conversion fails.\n";

struct Options {
    std::optional<ImageKind> kind;
    ColorDepthOption depth = ColorDepthOption::Automatic;
    TWriteOptions write;
    int page = 0;
    int frame = -1;
    int width = 0;
    int height = 0;
    bool allowTruncated = false;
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

// Empty on success, else what is wrong with the command line.
QString parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (!std::strncmp(a, "--", 2) && std::strlen(a) > 2) {
            const QString opt = QString::fromLatin1(a);
            if (opt == "--interlaced") { o.write.PNGInterlaced = true; continue; }
            if (opt == "--append") { o.write.TIFFAppend = true; continue; }
            if (opt == "--lossless") { o.write.WebPLossless = true; continue; }
            if (opt == "--no-dither") { o.write.Dither = false; continue; }
            if (opt == "--allow-truncated") { o.allowTruncated = true; continue; }
            const char* v = value();
            if (!v)
                return opt + " needs a value";
            const QString text = QString::fromLocal8Bit(v);
            if (opt == "--format") {
                o.kind = writableKind(text);
                if (!o.kind)
                    return "unknown format '" + text + "'";
            } else if (opt == "--depth") {
                static const std::pair<const char*, ColorDepthOption> depths[] = {
                    {"auto", ColorDepthOption::Automatic}, {"24", ColorDepthOption::TrueColor},
                    {"8", ColorDepthOption::Colors256}, {"4", ColorDepthOption::Colors16},
                    {"1", ColorDepthOption::BlackWhite}};
                bool found = false;
                for (const auto& [name, d] : depths)
                    if (text == QLatin1String(name)) {
                        o.depth = d;
                        found = true;
                    }
                if (!found)
                    return "unknown depth '" + text + "'";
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
                const QStringList wh = text.toLower().split('x');
                bool okW = false, okH = false;
                if (wh.size() == 2) {
                    o.width = wh[0].toInt(&okW);
                    o.height = wh[1].toInt(&okH);
                }
                if (!okW || !okH || o.width < 1 || o.height < 1 || o.width > codec::kMaxDimension
                    || o.height > codec::kMaxDimension)
                    return "--size takes WxH, for example 640x480";
            } else if (opt == "--to") {
                o.toDir = text;
            } else {
                return "unknown option " + opt;
            }
        } else {
            o.positional << QString::fromLocal8Bit(a);
        }
    }
    if (o.toDir.isEmpty() && o.positional.size() != 2)
        return "give IN and OUT, or inputs with --to DIR";
    if (!o.toDir.isEmpty() && o.positional.isEmpty())
        return "no input files";
    if (!o.toDir.isEmpty() && !o.kind)
        return "--to needs --format";
    if (!o.toDir.isEmpty() && o.frame >= 0)
        return "--frame converts one IN to one OUT";
    return {};
}

struct Job {
    QString in, out, error;
};

// The jobs of the command line: IN to OUT, or every IN into the --to folder under its own name.
// Empty, with the reason in problem, when there is nothing to convert.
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
        return {Job{o.positional[0], out, {}}};
    }
    if (!QDir().mkpath(o.toDir)) {
        problem = "cannot create the folder " + o.toDir;
        return {};
    }
    // Two inputs of one name would write one output twice: the later one is refused.
    std::vector<Job> jobs;
    QSet<QString> taken;
    for (const QString& in : o.positional) {
        const QString out = QDir(o.toDir).filePath(QFileInfo(in).completeBaseName() + '.' + ExtensionOfKind(*o.kind));
        Job job{in, out, {}};
        if (taken.contains(out))
            job.error = QStringLiteral("another input has the same name; not converted");
        taken.insert(out);
        jobs.push_back(job);
    }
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
    const auto* gif = loaded.Picture->kind() == GraphicKind::Gif ? static_cast<const GifImage*>(loaded.Picture.get())
                                                                  : nullptr;
    if (!gif)
        return QStringLiteral("--frame is for GIF files");
    if (n >= gif->frameCount())
        return QStringLiteral("there is no frame %1; the file has %2").arg(n).arg(gif->frameCount());
    GifComposer composer;
    frame = BitmapGraphic::fromImage(ComposeGifFrame(composer, *gif, n, Qt::white, gif->transparent()));
    return {};
}

// One file through the pipeline the window's conversion runs: load, refuse a truncated file
// unless allowed, then flatten, resize, depth and write. spread: no file waits for a core, so
// the resize may take more than one. Empty on success, else the reason.
QString convertOne(const Job& job, const Options& o, bool spread)
{
    TLoadOptions load;
    load.Dither = o.write.Dither;
    load.Page = o.page;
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
    const TResult r = SaveGraphic(picture, loaded.Info, job.out, *o.kind, o.depth, o.width, o.height, o.write,
                                  context);
    if (r.Result == TResult::rsNothing)
        return QStringLiteral("the picture is empty");
    return r.Text;
}

// Converts every job that has no error yet on one thread per core, each taking the next job
// from a shared counter, and reports each failure as it happens. True when all succeeded.
bool runJobs(std::vector<Job>& jobs, const Options& o)
{
    std::mutex printing;
    auto report = [&printing](const Job& job) {
        const std::lock_guard<std::mutex> lock(printing);
        std::fprintf(stderr, "zorvex-cli: %s: %s\n", qPrintable(job.in), qPrintable(job.error));
    };
    std::vector<Job*> todo;
    bool ok = true;
    for (Job& job : jobs) {
        if (job.error.isEmpty()) {
            todo.push_back(&job);
        } else {
            report(job);
            ok = false;
        }
    }
    const unsigned count = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                           static_cast<unsigned>(todo.size())));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allConverted{true};
    auto worker = [&] {
        for (std::size_t k; (k = next++) < todo.size();) {
            Job& job = *todo[k];
            // While files wait, every core has one already; the last ones may use idle cores.
            job.error = convertOne(job, o, k + count >= todo.size());
            if (!job.error.isEmpty()) {
                report(job);
                allConverted = false;
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned t = 1; t < count; ++t)
            threads.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than cores: those that started share the files, this one too.
    }
    worker();
    for (std::thread& t : threads)
        t.join();
    return ok && allConverted;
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
    InitCodec(QStringLiteral("zorvex-cli"));
    QString problem;
    std::vector<Job> jobs = planJobs(o, problem);
    if (jobs.empty()) {
        std::fprintf(stderr, "zorvex-cli convert: %s\n", qPrintable(problem));
        return 1;
    }
    const std::unique_ptr<QGuiApplication> app = applicationForFonts(jobs);
    return runJobs(jobs, o) ? 0 : 1;
}

cli::Register reg("convert", "convert pictures to another format, depth or size", convert);

} // namespace
