#pragma once
// A second file system for the tests: a tmpfs mounted in the process's own mount namespace, so
// nobody else sees it and it goes with the process. Not mounted where the test may not mount;
// reason() says why.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

class ScratchDisk {
public:
    explicit ScratchDisk(const char* options)
    {
        static const QString refused = [] {
            if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
                return QString();
            return QStringLiteral("no private mount namespace (%1): needs root or CAP_SYS_ADMIN")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }();
        reason_ = refused;
        if (!reason_.isEmpty() || !dir_.isValid())
            return;
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options) == 0;
        if (!mounted_)
            reason_ = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~ScratchDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString reason() const { return reason_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Read-only from now on (a remount), for the cases that need a refusal even as root.
    bool makeReadOnly() const
    {
        return ::mount(nullptr, QFile::encodeName(dir_.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString reason_;
};
