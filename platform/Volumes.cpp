#include "platform/Volumes.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool oneOf(const QByteArray& v, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* s) { return v == s; });
}

bool isNetwork(const QByteArray& fs)
{
    return oneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "ncpfs"});
}

bool isRam(const QByteArray& fs) { return oneOf(fs, {"tmpfs", "ramfs"}); }
bool isCd(const QByteArray& fs) { return oneOf(fs, {"iso9660", "udf"}); }

// Disk file systems, plus the stacked ones a container root uses.
bool isDisk(const QByteArray& fs)
{
    return oneOf(fs,
                 {"ext2",  "ext3",  "ext4", "xfs",   "btrfs",   "f2fs",    "jfs", "reiserfs", "zfs",      "vfat",
                  "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus", "hfs", "apfs",     "bcachefs", "overlay"});
}

bool underSystemTree(const QString& root)
{
    for (const char* p : {"/proc", "/sys", "/dev", "/run"})
        if (root == QLatin1String(p) || root.startsWith(QLatin1String(p) + '/'))
            return !root.startsWith(QLatin1String("/run/media/"));
    return false;
}

bool removableDevice(const QString& device)
{
    // /dev/sdb1 -> /sys/block/sdb/removable
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    QString name = device.mid(5);
    QString base = name;
    while (!base.isEmpty() && base.back().isDigit())
        base.chop(1);
    if (base.startsWith(QLatin1String("nvme")) || base.startsWith(QLatin1String("mmcblk")))
        base = name.left(name.indexOf('p', 4) > 0 ? name.indexOf('p', 4) : name.size());
    QFile f(QStringLiteral("/sys/block/%1/removable").arg(base));
    return f.open(QIODevice::ReadOnly) && f.read(1) == "1";
}

// What the volumes are made of: the mount table and the label links (QStorageInfo reads labels
// from /dev/disk/by-label). Empty when the mount table cannot be read.
QByteArray mountState()
{
    QByteArray state;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return state;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                state.clear();
            break;
        }
        state.append(buf, n);
    }
    ::close(fd);
    if (state.isEmpty())
        return state;
    if (DIR* dir = ::opendir("/dev/disk/by-label")) {
        state.append('\0');
        while (const dirent* e = ::readdir(dir)) {
            char target[4096];
            const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, target, sizeof target);
            state.append(e->d_name).append('\0');
            if (n > 0)
                state.append(target, n);
            state.append('\n');
        }
        ::closedir(dir);
    }
    return state;
}

// The last list made, for as long as the mount table reads back the same: QStorageInfo stats and
// re-reads the whole table for every volume, and the browser asks for the volumes on every move.
struct MountedCache {
    std::mutex lock;
    QByteArray state;
    QList<Volume> volumes;
};

MountedCache& mountedCache()
{
    static MountedCache cache;
    return cache;
}

QList<Volume> readMounted()
{
    QList<Volume> out;
    bool haveRoot = false;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        const QByteArray fs = s.fileSystemType();
        const QString root = s.rootPath();
        if (root != QLatin1String("/") && underSystemTree(root))
            continue;
        Volume v;
        v.root = root;
        v.label = s.name();
        v.device = QString::fromLocal8Bit(s.device());
        v.fsType = QString::fromLatin1(fs);
        if (isNetwork(fs))
            v.kind = VolumeKind::Network;
        else if (isCd(fs))
            v.kind = VolumeKind::CdRom;
        else if (isRam(fs))
            v.kind = VolumeKind::RamDisk;
        else if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/")) ||
                 removableDevice(v.device))
            v.kind = VolumeKind::Removable;
        else if (isDisk(fs) || root == QLatin1String("/"))
            v.kind = VolumeKind::Fixed;
        else
            continue; // pseudo or unknown: not a place to browse
        if (root == QLatin1String("/")) {
            if (haveRoot)
                continue;
            haveRoot = true;
        }
        out.push_back(v);
    }
    if (!haveRoot)
        out.push_back(Volume{QStringLiteral("/"), {}, {}, {}, VolumeKind::Fixed});
    std::sort(out.begin(), out.end(), [](const Volume& a, const Volume& b) {
        if ((a.root == QLatin1String("/")) != (b.root == QLatin1String("/")))
            return a.root == QLatin1String("/");
        return a.root < b.root;
    });
    // A path mounted twice (bind mounts) is listed once.
    out.erase(std::unique(out.begin(), out.end(), [](const Volume& a, const Volume& b) { return a.root == b.root; }),
              out.end());
    return out;
}

} // namespace

QList<Volume> SystemVolumes::Mounted() const
{
    const QByteArray state = mountState();
    MountedCache& cache = mountedCache();
    if (!state.isEmpty()) {
        std::lock_guard hold(cache.lock);
        if (cache.state == state)
            return cache.volumes;
    }
    const QList<Volume> volumes = readMounted();
    if (!state.isEmpty()) {
        std::lock_guard hold(cache.lock);
        cache.state = state;
        cache.volumes = volumes;
    }
    return volumes;
}

QString Volumes::RootOf(const QString& path) const
{
    // The deepest listed volume that holds the path: a folder on a file system that is not listed
    // (/dev/shm, a bind mount of a pseudo file system) belongs to the volume above it.
    QString best = QStringLiteral("/");
    for (const Volume& v : Mounted()) {
        const bool holds = path == v.root || path.startsWith(v.root.endsWith('/') ? v.root : v.root + '/');
        if (holds && v.root.size() > best.size())
            best = v.root;
    }
    return best;
}

VolumeCase SystemVolumes::CaseOf(const QString& path) const
{
    const QByteArray fs = QStorageInfo(path).fileSystemType();
    if (oneOf(fs, {"msdos"}))
        return {false, false};
    if (oneOf(fs, {"vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "cifs", "smb3", "smbfs", "hfsplus", "hfs", "iso9660"}))
        return {true, false};
    return {true, true};
}

QList<Volume> FakeVolumes::Mounted() const
{
    QList<Volume> out = volumes;
    if (std::none_of(out.begin(), out.end(), [](const Volume& v) { return v.root == QLatin1String("/"); }))
        out.prepend(Volume{QStringLiteral("/"), {}, {}, {}, VolumeKind::Fixed});
    return out;
}

VolumeCase FakeVolumes::CaseOf(const QString& path) const
{
    const QString root = RootOf(path);
    for (const auto& c : cases)
        if (c.first == root)
            return c.second;
    return {};
}

} // namespace platform
