// zorvex-cli convert: reads a picture as the viewer does and writes it in another format, depth
// or size. With --to DIR it converts many files at once, one worker process per core.
#include "imaging/BitmapGraphic.h"
#include "imaging/CrPanel.h"
#include "imaging/GifImage.h"
#include "imaging/Crde96.h"
#include "tools/zorvex-cli/Commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <new>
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

// An offscreen application to carry panels, unless one runs already.
std::unique_ptr<QApplication> offscreenApplication()
{
    if (qApp)
        return nullptr;
    static int argc = 3;
    static char arg0[] = "zorvex-cli", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// One file through the viewer's own panel, so that the command line converts exactly as the
// window does. The panel is a widget: an offscreen application carries it.
QString convertWithPanel(const QString& in, const QString& out, ImageKind kind, const Options& o)
{
    const std::unique_ptr<QApplication> app = offscreenApplication();
    TCrImagePanel panel;
    panel.SetColor(Qt::white);
    panel.SetDither(o.write.Dither);
    panel.SetJPEGQuality(o.write.JPEGQuality);
    panel.SetJPEGSmooth(o.write.JPEGSmoothing);
    panel.SetPNGInterlaced(o.write.PNGInterlaced);
    panel.SetTIFFCompression(o.write.TIFFCompression);
    panel.SetTIFFAppend(o.write.TIFFAppend);
    panel.SetWebPOptions(o.write.WebPQuality, o.write.WebPLossless);
    panel.SetTIFFPageNumber(o.page);
    TImageFileInfo info;
    try {
        panel.LoadImageFile(in, info);
        if (o.frame < 0) {
            if (!panel.SaveImageFile(info, out, kind, o.depth, o.width, o.height))
                return QStringLiteral("the picture is empty");
            return {};
        }
        if (!panel.GifPicture())
            return QStringLiteral("--frame is for GIF files");
        const QImage frame = panel.FrameImage(o.frame);
        if (frame.isNull())
            return QStringLiteral("there is no frame %1; the file has %2").arg(o.frame).arg(panel.GifPicture()->frameCount());
        const auto bitmap = BitmapGraphic::fromImage(frame);
        if (!SaveGraphic(*bitmap, info, out, kind, o.depth, o.width, o.height, o.write))
            return QStringLiteral("the picture is empty");
    } catch (const std::exception& e) {
        const QString text = QString::fromStdString(e.what());
        return text.isEmpty() ? CodecErrorText(0) : text;
    }
    return {};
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

    struct Job {
        QString in, out, error;
    };
    std::vector<Job> jobs;
    if (o.toDir.isEmpty()) {
        const QString out = o.positional[1];
        if (!o.kind)
            o.kind = writableKind(QFileInfo(out).suffix());
        if (!o.kind) {
            std::fprintf(stderr, "zorvex-cli convert: %s: cannot tell the format from the name; give --format\n",
                         qPrintable(out));
            return 1;
        }
        const QString error = convertWithPanel(o.positional[0], out, *o.kind, o);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "zorvex-cli: %s: %s\n", qPrintable(o.positional[0]), qPrintable(error));
            return 1;
        }
        return 0;
    } else {
        if (!QDir().mkpath(o.toDir)) {
            std::fprintf(stderr, "zorvex-cli convert: cannot create the folder %s\n", qPrintable(o.toDir));
            return 1;
        }
        // Two inputs of one name would write one output twice: the later one is refused.
        QSet<QString> taken;
        for (const QString& in : o.positional) {
            const QString out = QDir(o.toDir).filePath(QFileInfo(in).completeBaseName() + '.' + ExtensionOfKind(*o.kind));
            Job job {in, out, {}};
            if (taken.contains(out))
                job.error = QStringLiteral("another input has the same name; not converted");
            taken.insert(out);
            jobs.push_back(job);
        }
    }

    // A panel is a widget and lives on its application's one GUI thread, so the batch runs one
    // worker process per core, each with its own offscreen application, taking the next file from
    // a counter they share. Every file then converts exactly as the window converts it.
    bool failed = false;
    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].error.isEmpty()) {
            todo.push_back(i);
        } else {
            std::fprintf(stderr, "zorvex-cli: %s: %s\n", qPrintable(jobs[i].in), qPrintable(jobs[i].error));
            failed = true;
        }
    }
    if (todo.empty())
        return failed ? 1 : 0;
    void* shared = ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::fprintf(stderr, "zorvex-cli convert: cannot start the workers\n");
        return 1;
    }
    auto* next = new (shared) std::atomic<std::size_t>(0);
    const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                             static_cast<unsigned>(todo.size())));
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (unsigned w = 0; w < workers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const std::unique_ptr<QApplication> app = offscreenApplication(); // one per worker
            int status = 0;
            for (std::size_t k; (k = (*next)++) < todo.size();) {
                const Job& job = jobs[todo[k]];
                const QString error = convertWithPanel(job.in, job.out, *o.kind, o);
                if (!error.isEmpty()) {
                    std::fprintf(stderr, "zorvex-cli: %s: %s\n", qPrintable(job.in), qPrintable(error));
                    status = 1;
                }
            }
            std::fflush(nullptr);
            ::_exit(status); // the parent owns everything else; no destructors run twice
        }
        if (pid < 0) {
            std::fprintf(stderr, "zorvex-cli convert: cannot start a worker\n");
            failed = true;
            break;
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failed = true;
    }
    // Files no worker reached (a worker failed to start, or one died) are reported as such.
    if (children.empty() || next->load() < todo.size())
        failed = true;
    ::munmap(shared, sizeof(std::atomic<std::size_t>));
    return failed ? 1 : 0;
}

cli::Register reg("convert", "convert pictures to another format, depth or size", convert);

} // namespace
