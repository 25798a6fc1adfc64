// File operations on real files: across two file systems, onto a full one, cancelled half-way,
// with the target taken, and into the Trash and back out of it.
#include "platform/DirReader.h"
#include "platform/FileOps.h"
#include "tests/platform/Files.h"
#include "tests/platform/ScratchDisk.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

QByteArray pattern(qsizetype size, char seed = 'a')
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(seed + (i * 7 + i / 4099) % 23);
    return b;
}

// Names in a folder other than the ones given: what a failed operation must not leave behind.
QStringList leftovers(const QString& dir, const QStringList& expected)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : expected)
        names.removeAll(e);
    return names;
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString reasonFor(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

class TestFileOps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    QString trash() const { return home_.filePath(QStringLiteral("data/Trash")); }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
    }

    void moveAcrossFileSystemsKeepsContentModeAndTime()
    {
        ScratchDisk disk("size=64m");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        QTemporaryDir src;
        const QString from = src.filePath(QStringLiteral("photo.jpg")), to = disk.filePath(QStringLiteral("photo.jpg"));
        const QByteArray bytes = pattern(20 << 20);
        QVERIFY(putFile(from, bytes));
        QVERIFY(::chmod(QFile::encodeName(from).constData(), 0640) == 0);
        {
            QFile f(from);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
        }

        FileOps ops;
        bool sourceGoneEarly = false;
        ops.onProgress = [&](std::int64_t, std::int64_t) { sourceGoneEarly |= !exists(from); };
        const FileOpResult r = ops.move(from, to);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.target, to);
        QVERIFY(!sourceGoneEarly);
        QVERIFY(!exists(from));
        QVERIFY(getFile(to) == bytes);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(to).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(QFileInfo(to).lastModified(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
        QCOMPARE(leftovers(disk.path(), {QStringLiteral("photo.jpg")}), QStringList());
    }

    void moveAcrossFileSystemsKeepsALinkALink()
    {
        ScratchDisk disk("size=1m");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        QTemporaryDir src;
        const QString link = src.filePath(QStringLiteral("latest.jpg")),
                      to = disk.filePath(QStringLiteral("latest.jpg"));
        QVERIFY(::symlink("photos/2024/beach.jpg", QFile::encodeName(link).constData()) == 0);
        FileOps ops;
        const FileOpResult r = ops.move(link, to);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(!exists(link));
        QCOMPARE(QFileInfo(to).symLinkTarget(), disk.filePath(QStringLiteral("photos/2024/beach.jpg")));
        QCOMPARE(leftovers(disk.path(), {QStringLiteral("latest.jpg")}), QStringList());
    }

    // Another thread cancels while the first block is written: no target, no temporary file, the
    // source as it was; for a move too.
    void cancelFromAnotherThreadLeavesNothing_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move across file systems") << true;
    }
    void cancelFromAnotherThreadLeavesNothing()
    {
        QFETCH(bool, move);
        ScratchDisk disk("size=64m");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        QTemporaryDir src;
        const QString from = src.filePath(QStringLiteral("big.tif")), to = disk.filePath(QStringLiteral("big.tif"));
        const QByteArray bytes = pattern(24 << 20);
        QVERIFY(putFile(from, bytes));

        FileOps ops;
        std::promise<void> started, cancelled;
        std::shared_future<void> go = cancelled.get_future().share();
        bool first = true;
        ops.onProgress = [&](std::int64_t done, std::int64_t total) {
            if (first && done < total) {
                first = false;
                started.set_value();
                go.wait();
            }
        };
        FileOpResult r;
        std::thread worker([&] { r = move ? ops.move(from, to) : ops.copy(from, to); });
        started.get_future().wait();
        ops.cancel();
        cancelled.set_value();
        worker.join();
        QCOMPARE(r.status, FileOpStatus::Cancelled);
        QVERIFY(!exists(to));
        QCOMPARE(leftovers(disk.path(), {}), QStringList());
        QVERIFY(getFile(from) == bytes);
    }

    void fullDiskReportsTheReasonAndLosesNothing_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void fullDiskReportsTheReasonAndLosesNothing()
    {
        QFETCH(bool, move);
        ScratchDisk disk("size=1m");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        QTemporaryDir src;
        const QString from = src.filePath(QStringLiteral("scan.bmp")), to = disk.filePath(QStringLiteral("scan.bmp"));
        const QByteArray bytes = pattern(3 << 20);
        QVERIFY(putFile(from, bytes));
        FileOps ops;
        const FileOpResult r = move ? ops.move(from, to) : ops.copy(from, to);
        QCOMPARE(r.status, FileOpStatus::Failed);
        QVERIFY2(r.error.contains(reasonFor(ENOSPC)), qPrintable(r.error));
        QVERIFY(!exists(to));
        QCOMPARE(leftovers(disk.path(), {}), QStringList());
        QVERIFY(getFile(from) == bytes);
    }

    // The target exists: each answer, for each operation. Without an answer nothing is replaced.
    void collisionAsksAndFollowsTheAnswer_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("answer"); // -1: nobody to ask
        for (const char* op : {"copy", "move", "rename"}) {
            QTest::addRow("%s replace", op) << op << int(Collision::Replace);
            QTest::addRow("%s keep both", op) << op << int(Collision::KeepBoth);
            QTest::addRow("%s cancel", op) << op << int(Collision::Cancel);
            QTest::addRow("%s unasked", op) << op << -1;
        }
    }
    void collisionAsksAndFollowsTheAnswer()
    {
        QFETCH(QString, op);
        QFETCH(int, answer);
        QTemporaryDir a, b;
        const QString from = a.filePath(QStringLiteral("cat.png"));
        const QString to = (op == QLatin1String("rename") ? a : b).filePath(QStringLiteral("dog.png"));
        QVERIFY(putFile(from, "new"));
        QVERIFY(putFile(to, "old"));
        FileOps ops;
        QStringList asked;
        if (answer >= 0)
            ops.onCollision = [&](const QString& t) {
                asked << t;
                return Collision(answer);
            };
        const FileOpResult r = op == QLatin1String("copy")   ? ops.copy(from, to)
                               : op == QLatin1String("move") ? ops.move(from, to)
                                                             : ops.rename(from, to);
        const bool sourceKept = op == QLatin1String("copy") || r.status != FileOpStatus::Ok;
        QCOMPARE(exists(from), sourceKept);
        if (answer >= 0)
            QCOMPARE(asked, QStringList{to});
        const QString second = QFileInfo(to).absolutePath() + QStringLiteral("/dog (2).png");
        switch (answer) {
        case int(Collision::Replace):
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(getFile(to), QByteArray("new"));
            QVERIFY(!exists(second));
            break;
        case int(Collision::KeepBoth):
            QVERIFY2(r.ok(), qPrintable(r.error));
            QCOMPARE(r.target, second);
            QCOMPARE(getFile(to), QByteArray("old"));
            QCOMPARE(getFile(second), QByteArray("new"));
            break;
        default:
            QCOMPARE(r.status, FileOpStatus::Cancelled);
            QCOMPARE(getFile(to), QByteArray("old"));
            QCOMPARE(getFile(from), QByteArray("new"));
            QVERIFY(!exists(second));
        }
    }

    void ontoItselfIsRefused()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("same.gif")), link = dir.filePath(QStringLiteral("link.gif"));
        QVERIFY(putFile(file, "picture"));
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) == 0);
        FileOps ops;
        bool asked = false;
        ops.onCollision = [&](const QString&) {
            asked = true;
            return Collision::Replace;
        };
        for (const QString& target : {file, link, dir.path() + QStringLiteral("/./same.gif")}) {
            const FileOpResult copied = ops.copy(file, target), moved = ops.move(file, target);
            QCOMPARE(copied.status, FileOpStatus::Failed);
            QCOMPARE(moved.status, FileOpStatus::Failed);
        }
        QVERIFY(!asked);
        QCOMPARE(getFile(file), QByteArray("picture"));
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("same.gif"), QStringLiteral("link.gif")}), QStringList());
    }

    void errorsComeBackWithTheSystemsReason()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("here.jpg"));
        QVERIFY(putFile(file, "x"));
        FileOps ops;
        const QString gone = dir.filePath(QStringLiteral("gone.jpg"));
        const QString longName = dir.filePath(QString(300, u'n') + QStringLiteral(".jpg"));
        struct Case {
            FileOpResult r;
            int err;
        } cases[] = {
            {ops.copy(gone, dir.filePath(QStringLiteral("x.jpg"))), ENOENT},
            {ops.move(gone, dir.filePath(QStringLiteral("x.jpg"))), ENOENT},
            {ops.rename(gone, dir.filePath(QStringLiteral("x.jpg"))), ENOENT},
            {ops.remove(gone, true), ENOENT},
            {ops.remove(gone, false), ENOENT},
            {ops.copy(file, longName), ENAMETOOLONG},
            {ops.move(file, longName), ENAMETOOLONG},
            {ops.rename(file, longName), ENAMETOOLONG},
            {ops.copy(file, dir.filePath(QStringLiteral("no/such/folder.jpg"))), ENOENT},
        };
        for (const Case& c : cases) {
            QCOMPARE(c.r.status, FileOpStatus::Failed);
            QVERIFY2(c.r.error.contains(reasonFor(c.err)), qPrintable(c.r.error));
        }
        QCOMPARE(getFile(file), QByteArray("x"));

        ScratchDisk disk("size=1m");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        const QString locked = disk.filePath(QStringLiteral("locked.png"));
        QVERIFY(putFile(locked, "kept"));
        QVERIFY(disk.makeReadOnly());
        for (const FileOpResult& r : {ops.copy(file, disk.filePath(QStringLiteral("in.jpg"))),
                                      ops.move(locked, dir.filePath(QStringLiteral("out.png"))),
                                      ops.remove(locked, true), ops.remove(locked, false)}) {
            QCOMPARE(r.status, FileOpStatus::Failed);
            QVERIFY2(r.error.contains(reasonFor(EROFS)), qPrintable(r.error));
        }
        QCOMPARE(getFile(locked), QByteArray("kept"));
        QVERIFY(!exists(dir.filePath(QStringLiteral("out.png"))));
    }

    // Into the Trash of the file's own volume with an info file a file manager can restore from,
    // then back out by moving it to the recorded place.
    void deleteToTrashAndRestore_data()
    {
        QTest::addColumn<bool>("otherVolume");
        QTest::newRow("home volume") << false;
        QTest::newRow("other volume") << true;
    }
    void deleteToTrashAndRestore()
    {
        QFETCH(bool, otherVolume);
        std::unique_ptr<ScratchDisk> disk;
        QTemporaryDir local;
        QString folder = local.path();
        if (otherVolume) {
            disk = std::make_unique<ScratchDisk>("size=4m");
            if (!disk->mounted())
                QSKIP(qPrintable(disk->reason()));
            folder = disk->path();
        }
        const QString name = QStringLiteral("a;b 100%.jpg");
        const QString path = folder + u'/' + name;
        QVERIFY(putFile(path, "first"));
        QVERIFY(putFile(folder + QStringLiteral("/a"), "bystander"));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        FileOps ops;
        const FileOpResult r = ops.remove(path, true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(!exists(path));
        QCOMPARE(getFile(folder + QStringLiteral("/a")), QByteArray("bystander"));

        const QString trashDir =
            otherVolume ? folder + QStringLiteral("/.Trash-") + QString::number(::getuid()) : trash();
        QCOMPARE(TrashFolderFor(folder + QStringLiteral("/a")), trashDir);
        QCOMPARE(r.target, trashDir + QStringLiteral("/files/") + name);
        QCOMPARE(getFile(r.target), QByteArray("first"));
        const QByteArray info = getFile(trashDir + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        const QStringList lines = QString::fromUtf8(info).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("[Trash Info]"));
        QVERIFY2(lines.value(1).startsWith(QLatin1String("Path=")), info.constData());
        const QString recorded = QUrl::fromPercentEncoding(lines.value(1).mid(5).toLatin1());
        QVERIFY2(!lines.value(1).contains(u' ') && !lines.value(1).contains(u';'), info.constData());
        const QString canonical = QFileInfo(folder).canonicalFilePath() + u'/' + name;
        // Another volume records the path from its top, the home Trash the whole path.
        const QString original = otherVolume ? QFileInfo(folder).canonicalFilePath() + u'/' + recorded : recorded;
        QCOMPARE(original, canonical);
        QVERIFY(lines.value(2).startsWith(QLatin1String("DeletionDate=")));
        const QDateTime when = QDateTime::fromString(lines.value(2).mid(13), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        QVERIFY2(when.isValid() && when >= before && when <= QDateTime::currentDateTime(), info.constData());

        // The same name again takes a new entry and leaves the first.
        QVERIFY(putFile(path, "second"));
        const FileOpResult again = ops.remove(path, true);
        QVERIFY2(again.ok(), qPrintable(again.error));
        QVERIFY(again.target != r.target);
        QCOMPARE(getFile(r.target), QByteArray("first"));

        const FileOpResult back = ops.move(r.target, original);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(getFile(path), QByteArray("first"));
    }

    // A name that is no UTF-8 is reached by its own bytes in every operation, and the Trash
    // records those bytes.
    void nameThatIsNoUtf8()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const auto raw = [&](const char* name) { return folder + '/' + name; };
        const auto named = [&](const char* name) {
            const QByteArray bytes = raw(name);
            return DecodeFileName({bytes.constData(), size_t(bytes.size())});
        };
        const auto rawExists = [](const QByteArray& path) {
            struct stat st {};
            return ::lstat(path.constData(), &st) == 0;
        };
        {
            const int fd = ::open(raw("caf\xe9.jpg").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "pixels", 6), ssize_t(6));
            ::close(fd);
        }
        FileOps ops;
        FileOpResult r = ops.copy(named("caf\xe9.jpg"), named("copy \xff.jpg"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(rawExists(raw("copy \xff.jpg")));
        r = ops.rename(named("copy \xff.jpg"), named("renamed \xfe.jpg"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(rawExists(raw("renamed \xfe.jpg")) && !rawExists(raw("copy \xff.jpg")));
        r = ops.remove(named("renamed \xfe.jpg"), false);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(!rawExists(raw("renamed \xfe.jpg")));

        r = ops.remove(named("caf\xe9.jpg"), true);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QVERIFY(!rawExists(raw("caf\xe9.jpg")));
        QCOMPARE(EncodeFileName(r.target), QFile::encodeName(trash()) + "/files/caf\xe9.jpg");
        QVERIFY(rawExists(EncodeFileName(r.target)));
        QFile infoFile;
        QVERIFY(OpenForReading(infoFile, trash() + QStringLiteral("/info/") + QFileInfo(r.target).fileName() +
                                             QStringLiteral(".trashinfo")));
        const QByteArray info = infoFile.readAll();
        QVERIFY2(info.contains("/caf%E9.jpg\n"), info.constData());
        QVERIFY(ops.move(r.target, named("caf\xe9.jpg")).ok());
        QVERIFY(rawExists(raw("caf\xe9.jpg")));
    }

    void permanentDeleteRemovesOnlyThatFile()
    {
        QTemporaryDir dir;
        for (const char* n : {"a", "b.jpg", "a;b.jpg"})
            QVERIFY(putFile(dir.filePath(QLatin1String(n)), n));
        FileOps ops;
        const FileOpResult r = ops.remove(dir.filePath(QStringLiteral("a;b.jpg")), false);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a", "b.jpg"}));
        QVERIFY(!QDir(trash()).exists(QStringLiteral("files/a;b.jpg")));
    }

    void freeNameKeepsTheExtension()
    {
        QTemporaryDir dir;
        for (const char* n : {"x.jpg", "x (2).jpg", ".hidden"})
            QVERIFY(putFile(dir.filePath(QLatin1String(n)), n));
        QCOMPARE(QFileInfo(FreeNameFor(dir.filePath(QStringLiteral("x.jpg")))).fileName(), QStringLiteral("x (3).jpg"));
        QCOMPARE(QFileInfo(FreeNameFor(dir.filePath(QStringLiteral(".hidden")))).fileName(),
                 QStringLiteral(".hidden (2)"));
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
