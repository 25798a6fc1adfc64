#include "platform/DirReader.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

bool ReadDir(const QString& folder, DirDetail detail, const std::function<bool(const DirEntry&)>& fn)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = opendir(path.constData());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    Writer writer;
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) == 0)
        writer.readOnlyMount = vfs.f_flag & ST_RDONLY;

    while (struct dirent* d = readdir(dir)) {
        DirEntry e;
        e.name = d->d_name;
        if (detail == DirDetail::TypeOnly && d->d_type != DT_UNKNOWN && d->d_type != DT_LNK) {
            if (!e.name.empty() && e.name[0] == '.' && !isDotOrDotDot(e.name))
                e.attributes |= kAttrHidden;
            e.attributes |= d->d_type == DT_DIR ? kAttrDirectory : d->d_type == DT_REG ? kAttrArchive : kAttrSystem;
        } else {
            struct statx st {};
            if (!statAt(fd, d->d_name, st))
                continue; // vanished between readdir and statx
            e.attributes = attributesOf(e.name, st, writer);
            e.size = S_ISDIR(st.stx_mode) ? 0 : st.stx_size;
            e.mtimeNs = st.stx_mtime.tv_sec * 1000000000LL + st.stx_mtime.tv_nsec;
        }
        if (!fn(e))
            break;
    }
    closedir(dir);
    return true;
}

std::uint32_t PathAttributes(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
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

} // namespace platform
