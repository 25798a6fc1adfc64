#include "platform/FileOps.h"

#include "platform/DirReader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// By the name's own bytes: QFile::encodeName would turn a byte that is no UTF-8 into another name.
QByteArray enc(const QString& path) { return EncodeFileName(path); }

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

FileOpResult failure(const QString& what, const QString& path, int err)
{
    return {FileOpStatus::Failed, QStringLiteral("%1 %2: %3").arg(what, path, reason(err)), {}};
}

FileOpResult cancelled() { return {FileOpStatus::Cancelled, {}, {}}; }

// The file an operation works on: there, and no folder (the operations take files only).
FileOpResult lookUp(const QString& verb, const QString& path, struct stat& st)
{
    if (::lstat(enc(path).constData(), &st) != 0)
        return failure(verb, path, errno);
    if (S_ISDIR(st.st_mode))
        return failure(verb, path, EISDIR);
    return {};
}

// A name's stem and extension, for the names made beside it; ".hidden" has no extension.
std::pair<QString, QString> splitName(const QFileInfo& fi)
{
    if (fi.completeBaseName().isEmpty())
        return {fi.fileName(), {}};
    return {fi.completeBaseName(), fi.suffix()};
}

// Closes the descriptor when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

QString folderOf(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

// A folder's entries reach the disk: after a new name appears or an old one goes.
void syncFolder(const QString& folder)
{
    Fd dir(::open(enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0)
        ::fsync(dir.fd);
}

bool nameTooLong(const QString& path) { return enc(QFileInfo(path).fileName()).size() > NAME_MAX; }

// rename(2) that never replaces: renameat2's RENAME_NOREPLACE, or link and unlink on a file
// system without it. Returns 0 or an errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

int placeFile(const QByteArray& from, const QByteArray& to, bool replace)
{
    if (replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    return renameNoReplace(from, to);
}

QString trashInfoDate() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// A folder we may keep trashed files in: a real folder (not a link) of ours.
bool usableTrash(const QByteArray& path, bool mustBeSticky = false)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return mustBeSticky ? (st.st_mode & S_ISVTX) != 0 : st.st_uid == ::getuid();
}

// The mount point of the volume holding the folder: the last ancestor on the same device.
QString topDirOf(const QString& folder, dev_t dev)
{
    QString top = QFileInfo(folder).canonicalFilePath();
    while (top != QLatin1String("/")) {
        const QString up = folderOf(top);
        struct stat st {};
        if (::stat(enc(up).constData(), &st) != 0 || st.st_dev != dev)
            break;
        top = up;
    }
    return top;
}

} // namespace

QString FreeNameFor(const QString& path)
{
    const QFileInfo fi(path);
    const QString dir = fi.absolutePath();
    const auto [stem, ext] = splitName(fi);
    for (int n = 2;; ++n) {
        QString name = QStringLiteral("%1 (%2)").arg(stem).arg(n);
        if (!ext.isEmpty())
            name += u'.' + ext;
        const QString candidate = dir + u'/' + name;
        struct stat st {};
        if (::lstat(enc(candidate).constData(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
}

QString TrashFolderFor(const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QString();
    };
    struct stat file {};
    if (::lstat(enc(path).constData(), &file) != 0)
        return fail(QStringLiteral("%1: %2").arg(path, reason(errno)));

    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString home = QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
    // The home Trash may not exist yet: its nearest existing ancestor tells the volume.
    for (QString probe = home;; probe = folderOf(probe)) {
        struct stat st {};
        if (::stat(enc(probe).constData(), &st) == 0) {
            if (st.st_dev == file.st_dev)
                return home;
            break;
        }
        if (probe == QLatin1String("/"))
            break;
    }

    const QString top = topDirOf(folderOf(path), file.st_dev);
    const QString uid = QString::number(::getuid());
    // A Trash the administrator prepared (sticky, not a link) comes first, then our own.
    const QString shared = top + QStringLiteral("/.Trash");
    if (usableTrash(enc(shared), true)) {
        const QString mine = shared + u'/' + uid;
        if (usableTrash(enc(mine)) || ::mkdir(enc(mine).constData(), 0700) == 0)
            return mine;
    }
    const QString own = (top == QLatin1String("/") ? QString() : top) + QStringLiteral("/.Trash-") + uid;
    if (usableTrash(enc(own)))
        return own;
    if (::mkdir(enc(own).constData(), 0700) != 0)
        return fail(QStringLiteral("Cannot make the Trash %1: %2").arg(own, reason(errno)));
    return own;
}

FileOpResult FileOps::copy(const QString& source, const QString& target) { return transfer(source, target, false); }

FileOpResult FileOps::move(const QString& source, const QString& target) { return transfer(source, target, true); }

// What happens to a target that exists: refused when it is the source itself, else as the
// collision handler answers (Cancel without one). target changes when both are kept.
FileOpResult FileOps::settle(const QString& verb, const QString& source, QString& target, bool& replace)
{
    struct stat tst {};
    if (::lstat(enc(target).constData(), &tst) != 0) {
        if (errno == ENOENT)
            return {};
        return failure(verb, target, errno);
    }
    struct stat real {};
    if (::stat(enc(source).constData(), &real) == 0 && ::stat(enc(target).constData(), &tst) == 0 &&
        real.st_dev == tst.st_dev && real.st_ino == tst.st_ino)
        return {FileOpStatus::Failed, QStringLiteral("%1 %2 onto itself").arg(verb, QFileInfo(source).fileName()), {}};
    switch (onCollision ? onCollision(target) : Collision::Cancel) {
    case Collision::Replace: replace = true; return {};
    case Collision::KeepBoth:
        target = FreeNameFor(target);
        replace = false;
        return {};
    case Collision::Cancel: break;
    }
    return cancelled();
}

FileOpResult FileOps::transfer(const QString& source, const QString& requested, bool move)
{
    cancelled_.store(false);
    const QString verb = move ? QStringLiteral("Cannot move") : QStringLiteral("Cannot copy");
    const QByteArray src = enc(source);
    struct stat sst {};
    if (FileOpResult r = lookUp(verb, source, sst); !r.ok())
        return r;
    QString target = requested;
    if (nameTooLong(target))
        return failure(verb, target, ENAMETOOLONG);

    // The target's name is settled here and again if someone takes it while we copy.
    bool replace = false;
    const std::function<FileOpResult()> settleTarget = [&] { return settle(verb, source, target, replace); };
    if (FileOpResult r = settleTarget(); !r.ok())
        return r;

    if (move) {
        for (;;) {
            const int err = placeFile(src, enc(target), replace);
            if (err == 0) {
                syncFolder(folderOf(target));
                return {FileOpStatus::Ok, {}, target};
            }
            if (err == EXDEV)
                break;
            if (err != EEXIST)
                return failure(verb, source, err);
            if (FileOpResult r = settleTarget(); !r.ok())
                return r;
        }
        // Across file systems the source goes at the end: find out now whether it may.
        if (::access(enc(folderOf(source)).constData(), W_OK) != 0)
            return failure(verb, source, errno);
        if (S_ISLNK(sst.st_mode))
            return moveLink(source, target, replace, settleTarget);
    }

    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (in.fd < 0)
        return failure(verb, source, errno);
    struct stat ist {};
    if (::fstat(in.fd, &ist) != 0)
        return failure(verb, source, errno);
    if (!S_ISREG(ist.st_mode))
        return {FileOpStatus::Failed, QStringLiteral("%1 %2: not a regular file").arg(verb, source), {}};

    // Written under a hidden name beside the target, so no half file ever has the target's name.
    QByteArray temp = enc(folderOf(target) + QStringLiteral("/.zorvex-copy-XXXXXX"));
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.fd < 0)
        return failure(verb, target, errno);
    struct TempGuard {
        const QByteArray& name;
        bool keep = false;
        ~TempGuard()
        {
            if (!keep)
                ::unlink(name.constData());
        }
    } guard{temp};

    std::int64_t done = 0;
    if (FileOpResult r = copyBytes(in.fd, out.fd, ist.st_size, source, target, done); !r.ok())
        return r;
    if (FileOpResult r = finishCopy(in.fd, out.fd, ist, done, verb, source, target); !r.ok())
        return r;
    if (cancelled_.load())
        return cancelled();

    for (;;) {
        const int err = placeFile(temp, enc(target), replace);
        if (err == 0)
            break;
        if (err != EEXIST)
            return failure(verb, target, err);
        if (FileOpResult r = settleTarget(); !r.ok())
            return r;
    }
    guard.keep = true;
    syncFolder(folderOf(target));
    if (!move)
        return {FileOpStatus::Ok, {}, target};
    return removeMovedSource(source, target, ist.st_size, verb);
}

// The data from in to out, by the kernel where it can, else through a buffer of the size mv
// uses (larger buffers were slower onto ext4); cancellable between blocks.
FileOpResult FileOps::copyBytes(int in, int out, std::int64_t total, const QString& source, const QString& target,
                                std::int64_t& done)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (cancelled_.load())
            return cancelled();
        constexpr size_t kBlock = 8u << 20;
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kBlock, 0);
            if (n < 0 && done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0)
                return failure(QStringLiteral("Cannot write"), target, errno);
        } else {
            buffer.resize(128u << 10);
            n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failure(QStringLiteral("Cannot read"), source, errno);
            }
            for (ssize_t put = 0; put < n;) {
                const ssize_t w = ::write(out, buffer.data() + put, size_t(n - put));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    return failure(QStringLiteral("Cannot write"), target, errno);
                put += w;
            }
        }
        if (n == 0)
            return {};
        done += n;
        if (onProgress)
            onProgress(done, total);
    }
}

// Checks that the copy is whole, gives it the source's mode, times and (where we may) owner,
// and puts it on disk; out is closed (and set to -1) on success.
FileOpResult FileOps::finishCopy(int in, int& out, const struct stat& ist, std::int64_t done, const QString& verb,
                                 const QString& source, const QString& target)
{
    struct stat now {
    }, written{};
    if (::fstat(in, &now) != 0 || ::fstat(out, &written) != 0 || now.st_size != done || written.st_size != done)
        return {
            FileOpStatus::Failed, QStringLiteral("%1 %2: the file changed while it was copied").arg(verb, source), {}};
    // Without the owner, no set-id bits.
    mode_t mode = ist.st_mode & 07777;
    if (::fchown(out, ist.st_uid, ist.st_gid) != 0)
        mode &= ~mode_t(S_ISUID | S_ISGID);
    ::fchmod(out, mode);
    const struct timespec times[2] = {ist.st_atim, ist.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0)
        return failure(QStringLiteral("Cannot write"), target, errno);
    const int fd = out;
    out = -1;
    if (::close(fd) != 0)
        return failure(QStringLiteral("Cannot write"), target, errno);
    return {};
}

// The last step of a move across file systems: the source goes only when the copy in its place
// has the source's size.
FileOpResult FileOps::removeMovedSource(const QString& source, const QString& target, std::int64_t size,
                                        const QString& verb)
{
    struct stat placed {};
    if (::stat(enc(target).constData(), &placed) != 0 || placed.st_size != size)
        return {FileOpStatus::Failed,
                QStringLiteral("%1 %2: the copy at %3 differs in size; the source is kept").arg(verb, source, target),
                {}};
    if (::unlink(enc(source).constData()) != 0)
        return {FileOpStatus::Failed,
                QStringLiteral("%1 %2: copied to %3, but the source cannot be removed: %4")
                    .arg(verb, source, target, reason(errno)),
                target};
    syncFolder(folderOf(source));
    return {FileOpStatus::Ok, {}, target};
}

FileOpResult FileOps::moveLink(const QString& source, QString& target, bool& replace,
                               const std::function<FileOpResult()>& settleTarget)
{
    // A link moves as the link (as mv does), not as a copy of what it points to.
    const QByteArray src = enc(source);
    QByteArray content(PATH_MAX, '\0');
    const ssize_t n = ::readlink(src.constData(), content.data(), size_t(content.size()));
    if (n < 0)
        return failure(QStringLiteral("Cannot move"), source, errno);
    content.truncate(n);
    QByteArray temp;
    for (int i = 0;; ++i) {
        temp = enc(folderOf(target) + QStringLiteral("/.zorvex-link-%1-%2").arg(::getpid()).arg(i));
        if (::symlink(content.constData(), temp.constData()) == 0)
            break;
        if (errno != EEXIST)
            return failure(QStringLiteral("Cannot move"), target, errno);
    }
    for (;;) {
        const int err = placeFile(temp, enc(target), replace);
        if (err == 0)
            break;
        FileOpResult r = err == EEXIST ? settleTarget() : failure(QStringLiteral("Cannot move"), target, err);
        if (!r.ok()) {
            ::unlink(temp.constData());
            return r;
        }
    }
    syncFolder(folderOf(target));
    if (::unlink(src.constData()) != 0)
        return {FileOpStatus::Failed,
                QStringLiteral("Cannot move %1: linked at %2, but the link cannot be removed: %3")
                    .arg(source, target, reason(errno)),
                target};
    syncFolder(folderOf(source));
    return {FileOpStatus::Ok, {}, target};
}

FileOpResult FileOps::rename(const QString& source, const QString& requested)
{
    cancelled_.store(false);
    const QString verb = QStringLiteral("Cannot rename");
    QString target = requested;
    if (QFileInfo(target).fileName().isEmpty())
        return failure(verb, source, EINVAL);
    if (QDir::cleanPath(QFileInfo(source).absoluteFilePath()) == QDir::cleanPath(QFileInfo(target).absoluteFilePath()))
        return {FileOpStatus::Ok, {}, target};
    if (nameTooLong(target))
        return failure(verb, target, ENAMETOOLONG);
    const QByteArray src = enc(source);
    bool replace = false;
    for (;;) {
        const int err = placeFile(src, enc(target), replace);
        if (err == 0) {
            syncFolder(folderOf(target));
            return {FileOpStatus::Ok, {}, target};
        }
        if (err != EEXIST)
            return failure(verb, source, err);
        struct stat a {
        }, b{};
        if (::stat(src.constData(), &a) == 0 && ::stat(enc(target).constData(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            return {FileOpStatus::Failed, QStringLiteral("%1 %2: the new name is the same file").arg(verb, source), {}};
        switch (onCollision ? onCollision(target) : Collision::Cancel) {
        case Collision::Replace: replace = true; break;
        case Collision::KeepBoth: target = FreeNameFor(target); break;
        case Collision::Cancel: return cancelled();
        }
    }
}

FileOpResult FileOps::remove(const QString& path, bool toTrash)
{
    cancelled_.store(false);
    const QString verb = QStringLiteral("Cannot delete");
    const QByteArray name = enc(path);
    struct stat st {};
    if (FileOpResult r = lookUp(verb, path, st); !r.ok())
        return r;
    if (!toTrash) {
        if (::unlink(name.constData()) != 0)
            return failure(verb, path, errno);
        return {FileOpStatus::Ok, {}, {}};
    }

    QString error;
    const QString trash = TrashFolderFor(path, &error);
    if (trash.isEmpty())
        return {FileOpStatus::Failed, QStringLiteral("%1 %2: no Trash for it (%3)").arg(verb, path, error), {}};
    QDir().mkpath(folderOf(trash)); // the home Trash's data folder may not exist yet
    for (const char* sub : {"", "/files", "/info"}) {
        const QByteArray dir = enc(trash + QLatin1String(sub));
        if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
            return failure(QStringLiteral("Cannot make the Trash"), trash + QLatin1String(sub), errno);
    }

    // The Trash of another volume records the path from that volume's top, so that the volume
    // can be mounted elsewhere; the home Trash records it whole.
    const QString original = QFileInfo(folderOf(path)).canonicalFilePath() + u'/' + QFileInfo(path).fileName();
    const QString trashParent = QFileInfo(folderOf(trash)).canonicalFilePath();
    QString recorded = original;
    const bool homeTrash = QFileInfo(trash).fileName() == QLatin1String("Trash");
    if (!homeTrash) {
        const QString top = trash.contains(QLatin1String("/.Trash/")) ? folderOf(trashParent) : trashParent;
        if (original.startsWith(top + u'/'))
            recorded = original.mid(top.size() + 1);
        else if (top == QLatin1String("/"))
            recorded = original.mid(1);
    }
    const QByteArray info = "[Trash Info]\nPath=" + enc(recorded).toPercentEncoding("/") +
                            "\nDeletionDate=" + trashInfoDate().toLatin1() + '\n';

    // The info file is made first and exclusively: it reserves the name in the Trash.
    const QFileInfo fi(path);
    const auto [stem, ext] = splitName(fi);
    for (int n = 1; n < 100000; ++n) {
        QString entry = n == 1 ? fi.fileName() : QStringLiteral("%1.%2").arg(stem).arg(n);
        if (n > 1 && !ext.isEmpty())
            entry += u'.' + ext;
        if (enc(entry).size() + 10 > NAME_MAX) // ".trashinfo" must fit too
            entry = QStringLiteral("trashed-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(n);
        const QByteArray infoPath = enc(trash + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo"));
        const QByteArray filePath = enc(trash + QStringLiteral("/files/") + entry);
        Fd fd(::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.fd < 0) {
            if (errno == EEXIST)
                continue;
            return failure(QStringLiteral("Cannot write to the Trash"), trash, errno);
        }
        struct stat taken {};
        if (::lstat(filePath.constData(), &taken) == 0) { // a file without its info: leave it be
            fd.reset();
            ::unlink(infoPath.constData());
            continue;
        }
        if (::write(fd.fd, info.constData(), size_t(info.size())) != info.size() || ::fsync(fd.fd) != 0) {
            const int err = errno;
            fd.reset();
            ::unlink(infoPath.constData());
            return failure(QStringLiteral("Cannot write to the Trash"), trash, err ? err : EIO);
        }
        fd.reset();
        if (const int err = renameNoReplace(name, filePath); err != 0) {
            ::unlink(infoPath.constData());
            return failure(verb, path, err);
        }
        syncFolder(trash + QStringLiteral("/files"));
        return {FileOpStatus::Ok, {}, DecodeFileName({filePath.constData(), size_t(filePath.size())})};
    }
    return failure(verb, path, EEXIST);
}

} // namespace platform
