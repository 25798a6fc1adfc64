// The codec's error model: every writer checks the bitmap before it opens any output, no
// exception leaves an entry point however little memory there is, and a write error in the
// middle of a JPEG's rows is a failed save.
#include "Helpers.h"
#include "codec/Codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing;

namespace {

struct Writer {
    const char* name;
    codec::Status (*write)(const char* path, const codec::Bitmap& bmp);
};

const Writer kWriters[] = {
    {"bmp", [](const char* p, const codec::Bitmap& b) { return codec::writebmpfile(p, 0, false, b); }},
    {"tga", [](const char* p, const codec::Bitmap& b) { return codec::writetgafile(p, 0, false, b); }},
    {"pcx", [](const char* p, const codec::Bitmap& b) { return codec::writepcxfile(p, 0, false, b); }},
    {"png", [](const char* p, const codec::Bitmap& b) { return codec::writepngfile(p, 8, false, false, b); }},
    {"jpg", [](const char* p, const codec::Bitmap& b) { return codec::writejpgfile(p, 90, 0, 24, b); }},
    {"tif", [](const char* p, const codec::Bitmap& b) { return codec::writetiffile(p, 5, 8, false, false, b); }},
    {"gif", [](const char* p, const codec::Bitmap& b) { return codec::writegiffile(p, 8, false, b); }},
};

// Runs body in a child process and gives its exit code, or -1 when it did not exit normally
// (a crash, an abort from an exception that escaped).
int inChild(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // An exception must not unwind into the test runner of the parent's copy.
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(250);
        }
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Allocation failure on demand: the allocation that finds this counter at 0 throws, as a full
// memory would; -1 lets every allocation through. The codec links into this program, so each of
// its allocations comes here.
long allocationToFail = -1;
bool allocationFailed = false;

} // namespace

void* operator new(std::size_t size)
{
    if (allocationToFail >= 0 && allocationToFail-- == 0) {
        allocationFailed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

} // namespace

class TestErrors : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Each writer refuses a bitmap it cannot write faithfully and leaves the target as it was.
    void writersCheckTheBitmapFirst_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("expected");
        const struct {
            const char* name;
            int expected;
        } faults[] = {
            {"empty", codec::kBadArgument},
            {"stride narrower than the row", codec::kBadArgument},
            {"stride wider than the row", codec::kBadArgument},
            {"pixels short of the last row", codec::kBadArgument},
            {"16 bits", codec::kBadArgument},
            {"4 bits with 17 colours", codec::kBadPalette},
            {"1 bit with 3 colours", codec::kBadPalette},
        };
        for (int w = 0; w < int(std::size(kWriters)); ++w)
            for (int f = 0; f < int(std::size(faults)); ++f)
                QTest::addRow("%s, %s", kWriters[w].name, faults[f].name) << w << f << faults[f].expected;
    }
    void writersCheckTheBitmapFirst()
    {
        QFETCH(int, writer);
        QFETCH(int, fault);
        QFETCH(int, expected);
        codec::Bitmap bmp = fault >= 5 ? indexed(9, 4, fault == 5 ? 4 : 1) : gradient(9, 4);
        switch (fault) {
        case 0: bmp.clear(); break;
        case 1: bmp.stride -= 4; break;
        case 2:
            bmp.stride += 4;
            bmp.pixels.resize(std::size_t(bmp.stride) * bmp.height);
            break;
        case 3: bmp.pixels.resize(bmp.pixels.size() - 1); break;
        case 4: bmp.bits = 16; break;
        case 5: bmp.palette.resize(17, 0xFF123456u); break;
        case 6: bmp.palette.resize(3, 0xFF123456u); break;
        }
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("keep.") + kWriters[writer].name);
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents");
        f.close();
        QCOMPARE(int(kWriters[writer].write(QFile::encodeName(target), bmp)), expected);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old contents"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // Whichever allocation fails, every entry point returns a status: each run of the call in a
    // child process fails the next of its allocations, until one runs without failing any.
    void noExceptionLeavesTheCodec_data()
    {
        QTest::addColumn<QString>("call");
        for (const Writer& w : kWriters)
            QTest::newRow(qPrintable(QStringLiteral("read ") + w.name)) << QStringLiteral("read ") + w.name;
        for (const Writer& w : kWriters)
            QTest::newRow(qPrintable(QStringLiteral("read %1 at 4 bits").arg(w.name)))
                << QStringLiteral("read %1 at 4 bits").arg(w.name);
        for (const Writer& w : kWriters)
            QTest::newRow(qPrintable(QStringLiteral("write ") + w.name)) << QStringLiteral("write ") + w.name;
        for (const char* call : {"read 16-bit bmp", "probe tga", "turn", "flip", "convert"})
            QTest::newRow(call) << QString(call);
    }
    void noExceptionLeavesTheCodec()
    {
        QFETCH(QString, call);
        const codec::Bitmap picture = gradient(40, 30);
        for (const Writer& w : kWriters) {
            const QString file = dir.filePath(QStringLiteral("in.") + w.name);
            if (!QFile::exists(file))
                QCOMPARE(w.write(QFile::encodeName(file), picture), codec::kOk);
        }
        const QString bmp16 = dir.filePath(QStringLiteral("in16.bmp"));
        if (!QFile::exists(bmp16)) {
            // A 16-bit file reads through a table of all 65536 values.
            QByteArray f(14 + 40 + 8 * 8 * 2, '\0');
            auto put32 = [&f](int at, quint32 v) {
                for (int i = 0; i < 4; ++i)
                    f[at + i] = char(v >> (8 * i));
            };
            f[0] = 'B';
            f[1] = 'M';
            put32(2, f.size());
            put32(10, 54);
            put32(14, 40);
            put32(18, 8);
            put32(22, 8);
            f[26] = 1;
            f[28] = 16;
            QFile out(bmp16);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(f) == f.size());
        }
        const QStringList words = call.split(' ');
        const QString format = call == "read 16-bit bmp" ? "bmp" : words.value(1);
        const QByteArray inName = QFile::encodeName(call == "read 16-bit bmp" ? bmp16 : dir.filePath("in." + format));
        const QByteArray outName = QFile::encodeName(dir.filePath("out." + format));
        const char* in = inName.constData();
        const char* out = outName.constData();
        const int bits = call.endsWith("at 4 bits") ? 4 : 0;
        // The call, chosen here: under the failing allocation only the codec may allocate.
        codec::Bitmap bmp = words[0] == "turn" || words[0] == "flip" ? picture : codec::Bitmap();
        codec::FileInfo info;
        std::function<codec::Status()> run;
        if (words[0] == "probe")
            run = [&] { return codec::fileinfo(in, info); };
        else if (words[0] == "turn")
            run = [&] { return codec::RotateDdb90(8, bmp); };
        else if (words[0] == "flip")
            run = [&] { return codec::FlipDdb(4, bmp); };
        else if (words[0] == "convert")
            run = [&] { return codec::ConvertDepth(picture, 8, true, bmp); };
        else if (words[0] == "write") {
            for (const Writer& w : kWriters)
                if (format == w.name)
                    run = [&, write = w.write] { return write(out, picture); };
        } else if (format == "bmp")
            run = [&] { return codec::readbmpfile(in, bits, false, bmp, nullptr); };
        else if (format == "tga")
            run = [&] { return codec::readtgafile(in, bits, false, bmp, nullptr); };
        else if (format == "pcx")
            run = [&] { return codec::readpcxfile(in, bits, false, bmp, nullptr); };
        else if (format == "png")
            run = [&] { return codec::readpngfile(in, bits, false, bmp, nullptr); };
        else if (format == "jpg")
            run = [&] { return codec::readjpgfile(in, bits, false, bmp, nullptr); };
        else if (format == "tif")
            run = [&] { return codec::readtiffile(in, bits, false, 0, bmp, nullptr); };
        else
            run = [&] { return codec::readgiffile(in, bits, false, bmp, nullptr); };
        QVERIFY(run);
        for (long failing = 0;; ++failing) {
            QVERIFY2(failing < 5000, "the call never ran without failing an allocation");
            // The child's code says whether the failure was met: 100 more when it was not.
            const int code = inChild([&]() -> int {
                allocationToFail = failing;
                const int status = run();
                allocationToFail = -1;
                return allocationFailed ? status : 100 + status;
            });
            QVERIFY2(code >= 0 && code != 250,
                     qPrintable(QStringLiteral("allocation %1 made the call crash or throw").arg(failing)));
            if (code >= 100) {
                QCOMPARE(code - 100, int(codec::kOk));
                QVERIFY(failing > 0);
                break;
            }
            QVERIFY2(code <= codec::kLastStatus, qPrintable(QString::number(code)));
        }
    }

    // A full disk in the middle of a grayscale JPEG's rows: libjpeg jumps out of the row loop,
    // and the save fails without leaving a file.
    void jpegWriteErrorFailsTheSave()
    {
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("full.jpg"));
        const codec::Bitmap picture = gradient(400, 300);
        const int status = inChild([&]() -> int {
            std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of killing us
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return codec::writejpgfile(QFile::encodeName(target), 100, 0, 1, picture);
        });
        QVERIFY(status > 0 && status != codec::kOk);
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Without the limit the same save works.
        QCOMPARE(codec::writejpgfile(QFile::encodeName(target), 100, 0, 1, picture), codec::kOk);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestErrors t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_errors.moc"
