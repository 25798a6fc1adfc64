#pragma once
// Writing a fixture file and reading a file back whole, for the tests that write their own settings files.
#include <QByteArray>
#include <QFile>
#include <QString>

inline bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray getFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Counts the opens of one file by anyone, from the kernel's own notices (inotify follows the
// file, not its name). The closes are watched too: the kernel merges a notice into an unread one
// just like it, so opens alone would count one.
class OpenCount {
public:
    explicit OpenCount(const QString& path)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(fd_ < 0 ? -1 : inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE))
    {
    }
    ~OpenCount()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenCount(const OpenCount&) = delete;
    OpenCount& operator=(const OpenCount&) = delete;
    bool valid() const { return watch_ >= 0; }
    // The opens since the last call.
    int take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;
                 p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                opens += (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) != 0;
        return opens;
    }

private:
    int fd_;
    int watch_;
};

// Waits until the clock has moved past the file's last change, as it has for a settings file
// written at the last exit: a file changed in the current clock step is read anew each time.
inline bool WaitPastLastChange(const QString& path)
{
    return QTest::qWaitFor(
        [&] {
            struct stat st {};
            timespec now{};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                return false;
            const qint64 changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            const qint64 step = st.st_ctim.tv_nsec == 0 ? 1000000000 : 1;
            return changed + step <= qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        },
        5000);
}
