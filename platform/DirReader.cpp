#include "platform/DirReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Who the user is, once per scan: enough to tell "may write" from the mode bits alone, so that a
// folder of 100,000 files costs no access() call per entry.
struct Writer {
    uid_t uid = geteuid();
    std::vector<gid_t> groups;
    bool readOnlyMount = false;

    Writer()
    {
        int n = getgroups(0, nullptr);
        if (n > 0) {
            groups.resize(static_cast<size_t>(n));
            n = getgroups(n, groups.data());
            groups.resize(n > 0 ? static_cast<size_t>(n) : 0);
        }
        groups.push_back(getegid());
    }

    bool mayWrite(uid_t owner, gid_t group, mode_t mode) const
    {
        if (readOnlyMount)
            return false;
        if (uid == 0)
            return true;
        if (owner == uid)
            return mode & S_IWUSR;
        for (gid_t g : groups)
            if (g == group)
                return mode & S_IWGRP;
        return mode & S_IWOTH;
    }
};

bool isDotOrDotDot(std::string_view n) { return n == "." || n == ".."; }

std::uint32_t attributesOf(std::string_view name, const struct statx& st, const Writer& w)
{
    std::uint32_t a = 0;
    if (!name.empty() && name[0] == '.' && !isDotOrDotDot(name))
        a |= kAttrHidden;
    if (S_ISDIR(st.stx_mode))
        a |= kAttrDirectory;
    else if (S_ISREG(st.stx_mode))
        a |= kAttrArchive;
    else
        a |= kAttrSystem;
    if (!w.mayWrite(st.stx_uid, st.stx_gid, st.stx_mode))
        a |= kAttrReadOnly;
    return a;
}

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME;

// Follows symbolic links; a dangling link is described by the link itself.
bool statAt(int dirfd, const char* name, struct statx& st)
{
    if (statx(dirfd, name, AT_STATX_DONT_SYNC, kStatMask, &st) == 0)
        return true;
    return statx(dirfd, name, AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, kStatMask, &st) == 0;
}

} // namespace

bool OpenForReading(QFile& file, const QString& path, QString* error)
{
    const int fd = path.isEmpty() ? -1 : ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(path.isEmpty() ? ENOENT : errno));
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReadDir(const QString& folder, DirDetail detail, const std::function<bool(const DirEntry&)>& fn)
{
    TDirBatches batches;
    return ReadDirBatches(folder, detail, batches, [&](std::span<const DirEntry> entries) {
        for (const DirEntry& e : entries)
            if (!fn(e))
                return false;
        return true;
    });
}

bool ReadDirBatches(const QString& folder, DirDetail detail, const TDirBatches& how,
                    const std::function<bool(std::span<const DirEntry>)>& fn)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = EncodeFileName(folder);
    DIR* dir = opendir(path.constData());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    Writer writer;
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) == 0)
        writer.readOnlyMount = vfs.f_flag & ST_RDONLY;
    auto cancelled = [&] { return how.cancel && how.cancel->load(std::memory_order_relaxed); };

    // Names first, then the statx calls, spread over a few threads for a large folder: on a
    // folder of 100,000 files the system calls are most of the cost, and they do not contend.
    std::vector<char> names;
    std::vector<std::uint32_t> offsets;
    std::vector<unsigned char> types;
    names.reserve(1 << 16);
    while (struct dirent* d = readdir(dir)) {
        offsets.push_back(static_cast<std::uint32_t>(names.size()));
        types.push_back(d->d_type);
        names.insert(names.end(), d->d_name, d->d_name + std::strlen(d->d_name) + 1);
        if ((offsets.size() & 1023) == 0) {
            if (cancelled()) {
                closedir(dir);
                return true;
            }
            if (how.onNames)
                how.onNames(offsets.size(), false);
        }
    }
    const size_t count = offsets.size();
    if (how.onNames)
        how.onNames(count, true);
    auto nameAt = [&](size_t i) { return names.data() + offsets[i]; };
    auto needsStat = [&](size_t i) {
        return detail == DirDetail::Full || types[i] == DT_UNKNOWN || types[i] == DT_LNK;
    };

    std::vector<DirEntry> entries(count);
    std::vector<char> present(count, 1);
    auto describe = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            DirEntry& e = entries[i];
            e.name = nameAt(i);
            if (!needsStat(i)) {
                if (!e.name.empty() && e.name[0] == '.' && !isDotOrDotDot(e.name))
                    e.attributes |= kAttrHidden;
                e.attributes |= types[i] == DT_DIR ? kAttrDirectory : types[i] == DT_REG ? kAttrArchive : kAttrSystem;
                continue;
            }
            struct statx st {};
            if (!statAt(fd, nameAt(i), st)) {
                present[i] = 0; // vanished between readdir and statx
                continue;
            }
            e.attributes = attributesOf(e.name, st, writer);
            e.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
            e.mtimeNs = st.stx_mtime.tv_sec * 1000000000LL + st.stx_mtime.tv_nsec;
        }
    };
    auto describeSpread = [&](size_t begin, size_t end) {
        const size_t kPerThread = 4096;
        const size_t n = end - begin;
        const size_t threads = detail == DirDetail::Full
                                   ? std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()),
                                                       (n + kPerThread - 1) / kPerThread})
                                   : 1;
        if (threads <= 1) {
            describe(begin, end);
            return;
        }
        std::vector<std::thread> pool;
        const size_t chunk = (n + threads - 1) / threads;
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(describe, begin + t * chunk, std::min(end, begin + (t + 1) * chunk));
        describe(begin, std::min(end, begin + chunk));
        for (auto& th : pool)
            th.join();
    };

    std::vector<DirEntry> batch;
    size_t begin = 0;
    bool go = true;
    while (go && begin < count && !cancelled()) {
        const size_t size = std::max<size_t>(1, begin == 0 ? how.firstBatch : how.batchSize);
        const size_t end = count - begin <= size ? count : begin + size;
        describeSpread(begin, end);
        batch.clear();
        for (size_t i = begin; i < end; ++i)
            if (present[i])
                batch.push_back(entries[i]);
        go = fn(std::span<const DirEntry>(batch.data(), batch.size()));
        begin = end;
    }
    closedir(dir);
    return true;
}

std::uint32_t PathAttributes(const QString& path)
{
    const QByteArray p = EncodeFileName(path);
    struct statx st {};
    if (!statAt(AT_FDCWD, p.constData(), st))
        return 0;
    const QByteArray base = p.mid(p.lastIndexOf('/') + 1);
    Writer w;
    struct statvfs vfs;
    if (statvfs(p.constData(), &vfs) == 0)
        w.readOnlyMount = vfs.f_flag & ST_RDONLY;
    return attributesOf(std::string_view(base.constData(), static_cast<size_t>(base.size())), st, w);
}

int RenameInFolder(const QString& folder, const QString& from, const QString& to)
{
    const int dir = ::open(EncodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const QByteArray a = EncodeFileName(from);
    const QByteArray b = EncodeFileName(to);
    int err = 0;
    if (::renameat2(dir, a.constData(), dir, b.constData(), RENAME_NOREPLACE) != 0) {
        err = errno;
        struct stat sa {
        }, sb{};
        const bool both = fstatat(dir, a.constData(), &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
                          fstatat(dir, b.constData(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
        if (err == EEXIST && both && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
            // A volume that ignores case finds the entry itself under its new spelling: only the
            // case changes, which replaces nothing.
            err = ::renameat(dir, a.constData(), dir, b.constData()) == 0 ? 0 : errno;
        } else if (err == EINVAL || err == ENOSYS) {
            // The file system cannot refuse by itself; look first, which leaves a short race.
            if (fstatat(dir, b.constData(), &sb, AT_SYMLINK_NOFOLLOW) == 0)
                err = EEXIST;
            else
                err = ::renameat(dir, a.constData(), dir, b.constData()) == 0 ? 0 : errno;
        }
    }
    ::close(dir);
    return err;
}

} // namespace platform
