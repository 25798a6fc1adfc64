// Every writer saves through the one output file: through symbolic links, with the file's mode,
// in place where the folder is closed to new files, and without leftovers when a save fails.
#include "Helpers.h"
#include "codec/Codec.h"
#include "codec/Io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing;

namespace {

struct Format {
    const char* name; // as the probe names it
    const char* extension;
    codec::Status (*write)(const char* path, const codec::Bitmap& bmp);
};

const Format kFormats[] = {
    {"BMP", "bmp", [](const char* p, const codec::Bitmap& b) { return codec::writebmpfile(p, 24, false, b); }},
    {"TGA", "tga", [](const char* p, const codec::Bitmap& b) { return codec::writetgafile(p, 24, false, b); }},
    {"PCX", "pcx", [](const char* p, const codec::Bitmap& b) { return codec::writepcxfile(p, 24, false, b); }},
    {"PNG", "png", [](const char* p, const codec::Bitmap& b) { return codec::writepngfile(p, 24, false, false, b); }},
    {"JPEG", "jpg", [](const char* p, const codec::Bitmap& b) { return codec::writejpgfile(p, 90, 0, 24, b); }},
    {"TIFF", "tif", [](const char* p, const codec::Bitmap& b) { return codec::writetiffile(p, 5, 24, false, false, b); }},
    {"GIF", "gif", [](const char* p, const codec::Bitmap& b) { return codec::writegiffile(p, 8, false, b); }},
};

QByteArray path8(const QString& path) { return QFile::encodeName(path); }

void makeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(path8(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every name in the folder, hidden ones too: a temporary file left behind shows here.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

int pagesOf(const QString& path)
{
    int w = 0, h = 0, compression = 0, pages = 0, bits = 0;
    return codec::getinfo(path8(path).constData(), w, h, compression, pages, bits) == codec::kOk ? pages : -1;
}

// Runs body in a child process as a user who may not create files in `folder` (root may
// anywhere, so root's child becomes "nobody", which owns the folder); returns body's status.
int asUserWithoutFolderRights(const QString& folder, const QString& file, const std::function<int(const char*)>& body)
{
    const QByteArray dir = path8(folder), target = path8(file);
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (root && (::chown(dir.constData(), nobody, nobody) != 0 || ::chown(target.constData(), nobody, nobody) != 0))
        return -1;
    if (::chmod(dir.constData(), 0555) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(-1);
        ::_exit(body(target.constData()));
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    ::chmod(dir.constData(), 0755);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class TestOutputFile : public QObject {
    Q_OBJECT
private slots:
    void everyWriter_data()
    {
        QTest::addColumn<int>("format");
        for (int i = 0; i < int(std::size(kFormats)); ++i)
            QTest::newRow(kFormats[i].name) << i;
    }

    // A save over a link writes the file it points to; the link stays a link.
    void saveThroughSymlinkUpdatesTarget_data() { everyWriter_data(); }
    void saveThroughSymlinkUpdatesTarget()
    {
        QFETCH(int, format);
        const Format& f = kFormats[format];
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real.") + f.extension);
        const QString link = dir.filePath(QStringLiteral("link.") + f.extension);
        makeFile(real, "old contents");
        QVERIFY(QFile::link(real, link));
        QCOMPARE(f.write(path8(link).constData(), gradient(9, 7)), codec::kOk);
        QVERIFY(QFileInfo(link).isSymLink());
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(path8(real).constData(), info), codec::kOk);
        QCOMPARE(QString::fromStdString(info.name), QString::fromLatin1(f.name));
        QCOMPARE(info.width, 9);
        QCOMPARE(namesIn(dir.path()), QStringList({QFileInfo(link).fileName(), QFileInfo(real).fileName()}));
    }

    // The temporary file is private (0600); what lands in the target's place has the mode any
    // program would give a new file, or the mode of the file it replaces.
    void savedFileFollowsUmaskOrKeepsMode_data() { everyWriter_data(); }
    void savedFileFollowsUmaskOrKeepsMode()
    {
        QFETCH(int, format);
        const Format& f = kFormats[format];
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("fresh.") + f.extension);
        const QString kept = dir.filePath(QStringLiteral("kept.") + f.extension);
        const mode_t old = ::umask(027);
        const codec::Status first = f.write(path8(fresh).constData(), gradient(4, 4));
        ::umask(old);
        QCOMPARE(first, codec::kOk);
        QCOMPARE(modeOf(fresh), 0640);
        makeFile(kept, "old contents");
        QCOMPARE(::chmod(path8(kept).constData(), 0604), 0);
        QCOMPARE(f.write(path8(kept).constData(), gradient(4, 4)), codec::kOk);
        QCOMPARE(modeOf(kept), 0604);
        QCOMPARE(namesIn(dir.path()).size(), 2);
    }

    // A target that cannot be replaced (a folder) fails the save after the whole picture was
    // written; the temporary file goes, the folder stays as it was.
    void failedRenameLeavesNoTemporary_data() { everyWriter_data(); }
    void failedRenameLeavesNoTemporary()
    {
        QFETCH(int, format);
        const Format& f = kFormats[format];
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("folder.") + f.extension);
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(target).fileName()));
        makeFile(target + QStringLiteral("/inside"), "kept");
        QCOMPARE(f.write(path8(target).constData(), gradient(6, 6)), codec::kCannotCreate);
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(contents(target + QStringLiteral("/inside")), QByteArray("kept"));
        QCOMPARE(namesIn(dir.path()), QStringList({QFileInfo(target).fileName()}));
    }

    // A folder closed to new files may still hold a file we may overwrite: the save writes it in
    // place, to the very bytes a normal save gives, however long the old file was.
    void closedFolderWritesInPlace_data() { everyWriter_data(); }
    void closedFolderWritesInPlace()
    {
        QFETCH(int, format);
        const Format& f = kFormats[format];
        QTemporaryDir open, closed;
        const QString normal = open.filePath(QStringLiteral("normal.") + f.extension);
        QCOMPARE(f.write(path8(normal).constData(), gradient(11, 5)), codec::kOk);
        const QString target = closed.filePath(QStringLiteral("target.") + f.extension);
        makeFile(target, QByteArray(1 << 20, 'x'));
        QCOMPARE(::chmod(path8(target).constData(), 0640), 0);
        const int status = asUserWithoutFolderRights(closed.path(), target, [&f](const char* path) {
            return int(f.write(path, gradient(11, 5)));
        });
        QCOMPARE(status, int(codec::kOk));
        QCOMPARE(contents(target), contents(normal));
        QCOMPARE(modeOf(target), 0640);
        QCOMPARE(namesIn(closed.path()), QStringList({QStringLiteral("target.") + f.extension}));
    }

    // Neither a new file nor an overwrite is possible: the save says so and changes nothing.
    void closedFolderAndReadOnlyFileRefused()
    {
        QTemporaryDir closed;
        const QString target = closed.filePath(QStringLiteral("target.bmp"));
        makeFile(target, "old contents");
        QCOMPARE(::chmod(path8(target).constData(), 0444), 0);
        const int status = asUserWithoutFolderRights(closed.path(), target, [](const char* path) {
            return int(codec::writebmpfile(path, 24, false, gradient(4, 4)));
        });
        QCOMPARE(status, int(codec::kCannotCreate));
        QCOMPARE(contents(target), QByteArray("old contents"));
        QCOMPARE(namesIn(closed.path()), QStringList({QStringLiteral("target.bmp")}));
    }

    // Appending a TIFF page copies the target first; through a link, that is the file linked to.
    void tiffAppendThroughSymlinkUpdatesTarget()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("pages.tif")), link = dir.filePath(QStringLiteral("link.tif"));
        QCOMPARE(codec::writetiffile(path8(real).constData(), 5, 24, false, false, gradient(8, 8)), codec::kOk);
        QVERIFY(QFile::link(real, link));
        QCOMPARE(codec::writetiffile(path8(link).constData(), 32773, 8, true, false, gradient(5, 9)), codec::kOk);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(pagesOf(real), 2);
        codec::Bitmap second;
        QCOMPARE(codec::readtiffile(path8(real).constData(), 24, false, 1, second, nullptr), codec::kOk);
        QCOMPARE(second.width, 5);
        QCOMPARE(namesIn(dir.path()).size(), 2);
    }

    // Appending in place adds to the target's pages rather than starting it over.
    void tiffAppendInPlaceKeepsPages()
    {
        QTemporaryDir closed;
        const QString target = closed.filePath(QStringLiteral("pages.tif"));
        QCOMPARE(codec::writetiffile(path8(target).constData(), 5, 24, false, false, gradient(8, 8)), codec::kOk);
        const int status = asUserWithoutFolderRights(closed.path(), target, [](const char* path) {
            return int(codec::writetiffile(path, 1, 24, true, false, gradient(5, 9)));
        });
        QCOMPARE(status, int(codec::kOk));
        QCOMPARE(pagesOf(target), 2);
        QCOMPARE(namesIn(closed.path()), QStringList({QStringLiteral("pages.tif")}));
    }

    // An output abandoned part-way (the writer failed) leaves the old file and no temporary.
    void abandonedOutputKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("keep.bmp"));
        makeFile(target, "old contents");
        {
            codec::detail::OutputFile out(path8(target).constData());
            QVERIFY(out.ok());
            QVERIFY(out.write("new", 3));
            QVERIFY(QFileInfo::exists(QString::fromStdString(out.writePath())));
        }
        QCOMPARE(contents(target), QByteArray("old contents"));
        QCOMPARE(namesIn(dir.path()), QStringList({QStringLiteral("keep.bmp")}));
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_output.moc"
