// Every writer saves through the one output file: through symbolic links (dangling ones too),
// with the file's mode, owner, group and hard links, in place where the folder is closed to new
// files, never over the old file on a full disk, and without leftovers when a save fails.
#include "Helpers.h"
#include "codec/Codec.h"
#include "codec/Io.h"
#include "codec/LiveSlots.h"
#include "tests/platform/ScratchDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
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
    {"TIFF", "tif",
     [](const char* p, const codec::Bitmap& b) { return codec::writetiffile(p, 5, 24, false, false, b); }},
    {"GIF", "gif", [](const char* p, const codec::Bitmap& b) { return codec::writegiffile(p, 8, false, b); }},
};

QByteArray path8(const QString& path) { return QFile::encodeName(path); }

// Rows of every writer, each twice: with the bool column `flag` false, then true.
void everyWriterTwice(const char* flag, const char* whenFalse, const char* whenTrue)
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>(flag);
    for (int i = 0; i < int(std::size(kFormats)); ++i) {
        QTest::addRow("%s%s", kFormats[i].name, whenFalse) << i << false;
        QTest::addRow("%s%s", kFormats[i].name, whenTrue) << i << true;
    }
}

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

const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;
const gid_t kSharedGroup = 4242; // a group that only the tests' "nobody" is given

// Runs body in a child process as "nobody", in kSharedGroup when asked; returns body's status,
// or -1 when the child could not become nobody or did not end normally.
int asNobody(bool inSharedGroup, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(inSharedGroup ? 1 : 0, groups) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

// Runs body in a child process as a user who may not create files in `folder` but may write
// `file` (root may anywhere, so root's child becomes "nobody", which owns both); returns body's
// status.
int asUserWithoutFolderRights(const QString& folder, const QString& file, const std::function<int(const char*)>& body)
{
    const QByteArray dir = path8(folder), target = path8(file);
    const bool root = ::geteuid() == 0;
    if (root &&
        (::chown(dir.constData(), kNobody, kNogroup) != 0 || ::chown(target.constData(), kNobody, kNogroup) != 0))
        return -1;
    if (::chmod(dir.constData(), 0555) != 0)
        return -1;
    int status = -1;
    if (root) {
        status = asNobody(false, [&] { return body(target.constData()); });
    } else if (const pid_t child = ::fork(); child == 0) {
        ::_exit(body(target.constData()));
    } else if (int raw = 0; child > 0 && ::waitpid(child, &raw, 0) == child && WIFEXITED(raw)) {
        status = WEXITSTATUS(raw);
    }
    ::chmod(dir.constData(), 0755);
    return status;
}

// A picture that no format compresses: its files are about as large as its pixels.
const codec::Bitmap& noise()
{
    static const codec::Bitmap picture = [] {
        codec::Bitmap b;
        b.allocate(1024, 1024, 24);
        std::uint32_t seed = 12345;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < 3 * b.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                b.row(y)[x] = std::uint8_t(seed >> 24);
            }
        return b;
    }();
    return picture;
}

// A small file system of the test's own, to fill up.
class SmallDisk : public ScratchDisk {
public:
    using ScratchDisk::ScratchDisk;

    // Takes every free block with one file, so that the next block anyone asks for is refused.
    bool fill() const
    {
        const int fd = ::open(path8(filePath(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        static const char block[4096]{};
        while (::write(fd, block, sizeof block) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
};

// Points TMPDIR at a folder of the test's own while it lives, so a test can see that a save
// leaves nothing behind there. Anyone may write in it, as in /tmp.
class TemporaryFolder {
public:
    TemporaryFolder() : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR"))
    {
        ::chmod(path8(dir_.path()).constData(), 01777);
        qputenv("TMPDIR", path8(dir_.path()));
    }
    ~TemporaryFolder()
    {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }
    QStringList names() const { return namesIn(dir_.path()); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool had_;
};

// "uid:gid", readable where a comparison fails.
QString ownerOf(const QString& path)
{
    struct stat st {};
    if (::stat(path8(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2").arg(st.st_uid).arg(st.st_gid);
}

QString owner(uid_t uid, gid_t gid) { return QStringLiteral("%1:%2").arg(uid).arg(gid); }

// The table a SIGHUP handler of the tests below cleans up, as the program's handler does its own.
codec::detail::LiveSlot handlerTable[4];
void removeListed(int)
{
    codec::detail::EndLiveSlots(handlerTable, [](codec::detail::LiveSlot& slot) { ::unlink(slot.path); });
}

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(path8(path).constData(), &st) == 0 ? st.st_ino : 0;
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
    // place, to the very bytes a normal save gives, however long the old file was, and removes
    // what it prepared in TMPDIR.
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
        const TemporaryFolder staging;
        const int status = asUserWithoutFolderRights(
            closed.path(), target, [&f](const char* path) { return int(f.write(path, gradient(11, 5))); });
        QCOMPARE(status, int(codec::kOk));
        QCOMPARE(contents(target), contents(normal));
        QCOMPARE(modeOf(target), 0640);
        QCOMPARE(namesIn(closed.path()), QStringList({QStringLiteral("target.") + f.extension}));
        QCOMPARE(staging.names(), QStringList());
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

    // A full disk refuses a save that would overwrite the file in place, before the first byte
    // changes: the old file stays byte for byte, and nothing is left here or in TMPDIR. In place
    // because the folder takes no new file (the saver is not root) or because the file has a
    // second name that must see the new picture.
    void fullDiskInPlaceKeepsOldFile_data() { everyWriterTwice("hardLink", ", closed folder", ", hard link"); }
    void fullDiskInPlaceKeepsOldFile()
    {
        QFETCH(int, format);
        QFETCH(bool, hardLink);
        const Format& f = kFormats[format];
        SmallDisk disk("size=512k");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        if (!hardLink && ::geteuid() != 0)
            QSKIP("closing the folder to its own owner needs another user: run as root");
        const QString target = disk.filePath(QStringLiteral("old.") + f.extension);
        const QByteArray old(3000, 'o');
        makeFile(target, old);
        if (hardLink)
            QCOMPARE(::link(path8(target).constData(), path8(disk.filePath(QStringLiteral("second"))).constData()), 0);
        QVERIFY(disk.fill());
        const TemporaryFolder staging;
        const codec::Bitmap& picture = noise();
        const auto save = [&f, &picture](const char* path) { return int(f.write(path, picture)); };
        const int status =
            hardLink ? save(path8(target).constData()) : asUserWithoutFolderRights(disk.path(), target, save);
        QCOMPARE(status, int(codec::kWriteFailed));
        QCOMPARE(contents(target), old);
        if (hardLink)
            QCOMPARE(contents(disk.filePath(QStringLiteral("second"))), old);
        QStringList names = {QFileInfo(target).fileName(), QStringLiteral("filler")};
        if (hardLink)
            names << QStringLiteral("second");
        names.sort();
        QCOMPARE(namesIn(disk.path()), names);
        QCOMPARE(staging.names(), QStringList());
    }

    // Every writer reports a full disk with the one status that says so, whether the blocks or
    // the file entries ran out, and leaves nothing behind.
    void fullDiskReportedAlike_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("options");
        for (int i = 0; i < int(std::size(kFormats)); ++i) {
            QTest::addRow("%s, no block left", kFormats[i].name) << i << QByteArray("size=256k");
            QTest::addRow("%s, no file entry left", kFormats[i].name) << i << QByteArray("nr_inodes=2");
        }
    }
    void fullDiskReportedAlike()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, options);
        const Format& f = kFormats[format];
        SmallDisk disk(options.constData());
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        if (options.startsWith("size"))
            QVERIFY(disk.fill());
        else
            makeFile(disk.filePath(QStringLiteral("filler")), "the last file entry");
        const QString target = disk.filePath(QStringLiteral("new.") + f.extension);
        const codec::Status status = f.write(path8(target).constData(), noise());
        QVERIFY2(status == codec::kWriteFailed, codec::StatusText(status));
        QCOMPARE(namesIn(disk.path()), QStringList({QStringLiteral("filler")}));
    }

    // A file with a second name is written in place, so both names show the new picture; the
    // picture waits in memory where no temporary folder takes a file (a child closes /tmp and
    // /var/tmp in a mount namespace of its own).
    void hardLinkSeesNewContent_data() { everyWriterTwice("noTemporaryFolder", "", ", no temporary folder"); }
    void hardLinkSeesNewContent()
    {
        QFETCH(int, format);
        QFETCH(bool, noTemporaryFolder);
        const Format& f = kFormats[format];
        QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/hardlink-XXXXXX")), elsewhere; // dir: not in /tmp
        const QString first = dir.filePath(QStringLiteral("first.") + f.extension);
        const QString second = dir.filePath(QStringLiteral("second.") + f.extension);
        makeFile(first, "old contents");
        QCOMPARE(::link(path8(first).constData(), path8(second).constData()), 0);
        const QString normal = elsewhere.filePath(QStringLiteral("normal.") + f.extension);
        QCOMPARE(f.write(path8(normal).constData(), gradient(13, 6)), codec::kOk);
        const QByteArray target = path8(second);
        int status = -1;
        if (!noTemporaryFolder) {
            status = f.write(target.constData(), gradient(13, 6));
        } else if (const pid_t child = ::fork(); child == 0) {
            // The test's folder may itself lie below /tmp (a checkout there): the child works in
            // it by a relative name, which the mounts over /tmp cannot hide.
            if (::chdir(path8(dir.path()).constData()) != 0)
                ::_exit(253);
            bool closed =
                ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            for (const char* folder : {"/tmp", "/var/tmp"})
                closed = closed && ::mount("tmpfs", folder, "tmpfs", MS_RDONLY, "size=4k") == 0;
            if (!closed)
                ::_exit(254);
            ::setenv("TMPDIR", "/tmp", 1);
            ::_exit(f.write(path8(QFileInfo(second).fileName()).constData(), gradient(13, 6)));
        } else if (int raw = 0; child > 0 && ::waitpid(child, &raw, 0) == child && WIFEXITED(raw)) {
            status = WEXITSTATUS(raw);
        }
        if (status == 254)
            QSKIP("cannot close the temporary folders in a mount namespace here (needs root)");
        QCOMPARE(status, int(codec::kOk));
        QCOMPARE(contents(first), contents(normal));
        QCOMPARE(inodeOf(first), inodeOf(second));
        QCOMPARE(namesIn(dir.path()).size(), 2);
    }

    // A save keeps the file's owner and group. Root may give the new file away; a user who may
    // not writes in place where the file lets them, and otherwise owns the new file, in the old
    // group when they belong to it.
    void ownerAndGroupKept_data()
    {
        QTest::addColumn<bool>("asRoot");
        QTest::addColumn<uint>("uid");
        QTest::addColumn<uint>("gid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root saves another's file")
            << true << uint(kNobody) << uint(kNogroup) << 0644 << owner(kNobody, kNogroup);
        QTest::newRow("user saves a file their group may write")
            << false << 0u << uint(kSharedGroup) << 0664 << owner(0, kSharedGroup);
        QTest::newRow("user replaces a file of their group")
            << false << 0u << uint(kSharedGroup) << 0644 << owner(kNobody, kSharedGroup);
        QTest::newRow("user replaces a stranger's file") << false << 0u << 0u << 0644 << owner(kNobody, kNogroup);
    }
    void ownerAndGroupKept()
    {
        QFETCH(bool, asRoot);
        QFETCH(uint, uid);
        QFETCH(uint, gid);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        if (::geteuid() != 0)
            QSKIP("files of other owners need root to make");
        QTemporaryDir dir;
        QCOMPARE(::chmod(path8(dir.path()).constData(), 0777), 0);
        const QString target = dir.filePath(QStringLiteral("owned.bmp"));
        makeFile(target, "old contents");
        QCOMPARE(::chown(path8(target).constData(), uid, gid), 0);
        QCOMPARE(::chmod(path8(target).constData(), mode_t(mode)), 0);
        const auto save = [&target] {
            return int(codec::writebmpfile(path8(target).constData(), 24, false, gradient(7, 3)));
        };
        QCOMPARE(asRoot ? save() : asNobody(true, save), int(codec::kOk));
        QCOMPARE(ownerOf(target), expected);
        QCOMPARE(modeOf(target), mode);
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(path8(target).constData(), info), codec::kOk);
        QCOMPARE(info.width, 7);
        QCOMPARE(namesIn(dir.path()), QStringList({QStringLiteral("owned.bmp")}));
    }

    // A link to a file that does not exist yet is saved through: the file it names is made and
    // the link stays. A chain that loops, or a name in a missing folder, is refused, and the
    // links stay as they were.
    void danglingSymlinkGetsTarget_data()
    {
        QTest::addColumn<QStringList>("links"); // name, where it points; the save goes to the first
        QTest::addColumn<QString>("made");      // the file the save makes; empty: refused
        QTest::newRow("same folder") << QStringList{"link.bmp", "made.bmp"} << "made.bmp";
        QTest::newRow("from a subfolder") << QStringList{"sub/link.bmp", "../made.bmp"} << "made.bmp";
        QTest::newRow("into a subfolder") << QStringList{"link.bmp", "sub/made.bmp"} << "sub/made.bmp";
        QTest::newRow("absolute") << QStringList{"link.bmp", "@/made.bmp"} << "made.bmp";
        QTest::newRow("chain") << QStringList{"link.bmp", "sub/next.bmp", "sub/next.bmp", "../made.bmp"} << "made.bmp";
        QTest::newRow("loop") << QStringList{"link.bmp", "back.bmp", "back.bmp", "link.bmp"} << QString();
        QTest::newRow("missing folder") << QStringList{"link.bmp", "nowhere/made.bmp"} << QString();
    }
    void danglingSymlinkGetsTarget()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, made);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        for (int i = 0; i < links.size(); i += 2) {
            const QByteArray to = path8(QString(links[i + 1]).replace(QLatin1Char('@'), dir.path()));
            QCOMPARE(::symlink(to.constData(), path8(dir.filePath(links[i])).constData()), 0);
        }
        const QStringList before = namesIn(dir.path()) + namesIn(dir.filePath(QStringLiteral("sub")));
        const QByteArray first = path8(dir.filePath(links[0]));
        const codec::Status status = codec::writebmpfile(first.constData(), 24, false, gradient(9, 4));
        for (int i = 0; i < links.size(); i += 2)
            QVERIFY(QFileInfo(dir.filePath(links[i])).isSymLink());
        if (made.isEmpty()) {
            QCOMPARE(status, codec::kCannotCreate);
            QCOMPARE(namesIn(dir.path()) + namesIn(dir.filePath(QStringLiteral("sub"))), before);
            return;
        }
        QCOMPARE(status, codec::kOk);
        QVERIFY(QFileInfo(dir.filePath(made)).isFile() && !QFileInfo(dir.filePath(made)).isSymLink());
        codec::FileInfo info;
        QCOMPARE(codec::fileinfo(first.constData(), info), codec::kOk);
        QCOMPARE(info.width, 9);
        QCOMPARE(modeOf(dir.filePath(made)), int(0666 & ~codec::detail::currentUmask()));
        QCOMPARE((namesIn(dir.path()) + namesIn(dir.filePath(QStringLiteral("sub")))).size(), before.size() + 1);
    }

    // A termination that comes while a temporary is being made finds it listed: on another
    // thread the cleanup waits for the listing, on the making thread it comes after it.
    void terminationWhileMakingFindsTheFile_data()
    {
        QTest::addColumn<bool>("sameThread");
        QTest::newRow("cleanup on another thread") << false;
        QTest::newRow("signal on the making thread") << true;
    }
    void terminationWhileMakingFindsTheFile()
    {
        QFETCH(bool, sameThread);
        QTemporaryDir dir;
        std::string path = path8(dir.filePath(QStringLiteral(".t-XXXXXX"))).toStdString();
        struct sigaction handler {
        }, old{};
        handler.sa_handler = removeListed;
        sigemptyset(&handler.sa_mask);
        QCOMPARE(::sigaction(SIGHUP, &handler, &old), 0);
        std::atomic<bool> made{false};
        std::thread cleanup;
        if (!sameThread)
            cleanup = std::thread([&] {
                while (!made.load())
                    std::this_thread::yield();
                removeListed(0);
            });
        codec::detail::LiveSlot* slot = nullptr;
        const bool ok = codec::detail::MakeListed(handlerTable, path, slot, [&](char* name) {
            const int fd = ::mkostemp(name, O_CLOEXEC);
            if (fd < 0)
                return false;
            ::close(fd);
            made.store(true);
            if (sameThread)
                ::raise(SIGHUP);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the cleanup runs meanwhile
            return true;
        });
        if (cleanup.joinable())
            cleanup.join();
        ::sigaction(SIGHUP, &old, nullptr);
        QVERIFY(ok);
        QVERIFY(slot);
        codec::detail::ReleaseLiveSlot(slot);
        QVERIFY2(!QFileInfo::exists(QString::fromStdString(path)), path.c_str());
    }

    // A device takes the picture as it is written; a save never puts a plain file in its place.
    void deviceStaysDevice()
    {
        QTemporaryDir dir;
        const QString sink = dir.filePath(QStringLiteral("sink.bmp"));
        if (::mknod(path8(sink).constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
            QSKIP("cannot make a device node here (needs root)");
        const int probe = ::open(path8(sink).constData(), O_WRONLY);
        if (probe < 0)
            QSKIP("device nodes cannot be opened on this file system");
        ::close(probe);
        QCOMPARE(codec::writebmpfile(path8(sink).constData(), 24, false, gradient(5, 5)), codec::kOk);
        struct stat st {};
        QCOMPARE(::lstat(path8(sink).constData(), &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
        QCOMPARE(namesIn(dir.path()), QStringList({QStringLiteral("sink.bmp")}));
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_output.moc"
