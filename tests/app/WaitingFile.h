#pragma once
// A picture file whose next read waits until the test lets it go on: a FIFO stands in its place,
// so that the reader's first open blocks until release() opens the other end; the file itself is
// back in place by then for the opens that follow (the probe reads the FIFO, the reader the file).
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TWaitingFile {
public:
    // path must exist; it is moved aside and a FIFO made in its place.
    explicit TWaitingFile(const QString& path) : path_(path), aside_(path + QStringLiteral(".aside"))
    {
        std::signal(SIGPIPE, SIG_IGN); // the probe may close the FIFO before all is written
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        data_ = file.readAll();
        file.close();
        ok_ = std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(aside_).constData()) == 0 &&
              mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
    }
    TWaitingFile(const TWaitingFile&) = delete;
    TWaitingFile& operator=(const TWaitingFile&) = delete;
    ~TWaitingFile()
    {
        // Never released: no reader came, so nothing would open the other end.
        if (ok_ && !released_)
            std::rename(QFile::encodeName(aside_).constData(), QFile::encodeName(path_).constData());
    }

    bool ok() const { return ok_; }

    // Lets the waiting read go on. Call it only while a reader waits: the open blocks until one does.
    void release()
    {
        if (!ok_ || released_)
            return;
        released_ = true;
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY);
        std::rename(QFile::encodeName(aside_).constData(), QFile::encodeName(path_).constData());
        if (fd < 0)
            return;
        // What fits in the pipe, never blocking: the probe reads the head alone.
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        const ssize_t wrote = ::write(fd, data_.constData(), size_t(std::min<qsizetype>(data_.size(), 65536)));
        static_cast<void>(wrote);
        ::close(fd);
    }

private:
    QString path_;
    QString aside_;
    QByteArray data_;
    bool ok_ = false;
    bool released_ = false;
};
