#include "platform/Volumes.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

// The links QStorageInfo reads the volumes' labels from: a label may change without a mount.
QByteArray labelLinks()
{
    QByteArray links;
    if (DIR* dir = ::opendir("/dev/disk/by-label")) {
        while (const dirent* e = ::readdir(dir)) {
            char target[4096];
            const ssize_t n = ::readlinkat(::dirfd(dir), e->d_name, target, sizeof target);
            links.append(e->d_name).append('\0');
            if (n > 0)
                links.append(target, n);
            links.append('\n');
        }
        ::closedir(dir);
    }
    return links;
}

// The last list made, kept until the mount table or the labels change: QStorageInfo stats and
// re-reads the whole table for every volume (the kernel takes some 50 us to write it out each
// time), and the browser asks for the volumes on every move. The kernel marks each change of the
// table on an open /proc/self/mountinfo with POLLPRI; the file is opened again when the process
// has moved to another mount namespace.
struct MountedCache {
    std::mutex lock;
    int table = -1;
    dev_t namespaceDev = 0;
    ino_t namespaceIno = 0;
    QByteArray labels;
    QList<Volume> volumes;
};

MountedCache& mountedCache()
{
    static MountedCache cache;
    return cache;
}

// Whether the mount table may have changed since the last call; true the first time and
// whenever the marks cannot be had.
bool tableChanged(MountedCache& c)
{
    struct stat ns {};
    const bool known = ::stat("/proc/self/ns/mnt", &ns) == 0;
    if (!known || c.table < 0 || ns.st_dev != c.namespaceDev || ns.st_ino != c.namespaceIno) {
        if (c.table >= 0)
            ::close(c.table);
        c.table = known ? ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC) : -1;
        c.namespaceDev = ns.st_dev;
        c.namespaceIno = ns.st_ino;
        return true;
    }
    pollfd p{c.table, POLLPRI, 0};
    int n;
    do
        n = ::poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n != 0;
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
    MountedCache& cache = mountedCache();
    std::lock_guard hold(cache.lock);
    const bool changed = tableChanged(cache);
    QByteArray labels = labelLinks();
    if (changed || cache.table < 0 || labels != cache.labels) {
        cache.volumes = readMounted();
        cache.labels = std::move(labels);
    }
    return cache.volumes;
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
