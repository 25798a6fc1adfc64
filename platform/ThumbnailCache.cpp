#include "platform/ThumbnailCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ZORVEX_VERSION_TEXT
#define ZORVEX_VERSION_TEXT "0"
#endif

namespace platform {

namespace {

const char* folderName(ThumbnailSize size) { return size == ThumbnailSize::Large ? "large" : "normal"; }

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Every missing folder of path, made 0700: the cache holds what the user looked at.
bool makeFolders(const QString& path, QString* error)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST)
            continue;
        if (error)
            *error = at + QLatin1String(": ") + errnoText();
        return false;
    }
    return true;
}

} // namespace

int ThumbnailPixels(ThumbnailSize size) { return size == ThumbnailSize::Large ? 256 : 128; }

ThumbnailSize ThumbnailSizeFor(int displayPixels)
{
    return displayPixels > 128 ? ThumbnailSize::Large : ThumbnailSize::Normal;
}

QString DefaultThumbnailRoot()
{
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative value is invalid and ignored, as the base directory rules say.
    const QString cache =
        !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QLatin1String("/.cache");
    return QDir::cleanPath(cache + QLatin1String("/thumbnails"));
}

// Relative to the working folder when relative, so that every path below it is absolute.
TThumbnailCache::TThumbnailCache(QString root) : root_(QDir::cleanPath(QDir::current().absoluteFilePath(root))) {}

QString TThumbnailCache::Uri(const QString& absolutePath)
{
    return QString::fromLatin1(QUrl::fromLocalFile(absolutePath).toEncoded(QUrl::FullyEncoded));
}

QString TThumbnailCache::HashName(const QString& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QLatin1String(".png");
}

TThumbnailSource TThumbnailCache::Source(const QString& path)
{
    TThumbnailSource s;
    const QFileInfo fi(path);
    s.path = QDir::cleanPath(fi.absoluteFilePath());
    s.uri = Uri(s.path);
    s.exists = fi.isFile();
    if (s.exists) {
        s.mtime = fi.lastModified().toSecsSinceEpoch();
        s.size = fi.size();
    }
    return s;
}

QString TThumbnailCache::thumbnailPath(const QString& uri, ThumbnailSize size) const
{
    return root_ + QLatin1Char('/') + QLatin1String(folderName(size)) + QLatin1Char('/') + HashName(uri);
}

QString TThumbnailCache::failurePath(const QString& uri) const
{
    return root_ + QLatin1String("/fail/zorvex-" ZORVEX_VERSION_TEXT "/") + HashName(uri);
}

bool TThumbnailCache::isInside(const QString& absolutePath) const
{
    return absolutePath.startsWith(root_ + QLatin1Char('/'));
}

bool TThumbnailCache::matches(const QImage& thumb, const TThumbnailSource& source)
{
    if (thumb.isNull() || thumb.text(QStringLiteral("Thumb::URI")) != source.uri)
        return false;
    // Integer seconds as the rules write them; a writer that adds a fraction still matches.
    bool ok = false;
    const double mtime = thumb.text(QStringLiteral("Thumb::MTime")).toDouble(&ok);
    if (!ok || qint64(std::floor(mtime)) != source.mtime)
        return false;
    const QString size = thumb.text(QStringLiteral("Thumb::Size"));
    return size.isEmpty() || size.toLongLong() == source.size;
}

QImage TThumbnailCache::lookup(const TThumbnailSource& source, ThumbnailSize size) const
{
    if (!source.exists)
        return {};
    QImageReader reader(thumbnailPath(source.uri, size), "png");
    QImage thumb = reader.read();
    return matches(thumb, source) ? thumb : QImage();
}

bool TThumbnailCache::hasFailed(const TThumbnailSource& source) const
{
    if (!source.exists)
        return false;
    QImageReader reader(failurePath(source.uri), "png");
    return matches(reader.read(), source);
}

QImage TThumbnailCache::Scaled(const QImage& picture, ThumbnailSize size)
{
    const int px = ThumbnailPixels(size);
    if (picture.width() <= px && picture.height() <= px)
        return picture;
    return picture.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool TThumbnailCache::store(const TThumbnailSource& source, ThumbnailSize size, const QImage& picture,
                            QString* error) const
{
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("No picture");
        return false;
    }
    return write(root_ + QLatin1Char('/') + QLatin1String(folderName(size)), HashName(source.uri),
                 Scaled(picture, size), source, error);
}

bool TThumbnailCache::storeFailure(const TThumbnailSource& source, QString* error) const
{
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    const QString path = failurePath(source.uri);
    return write(QFileInfo(path).path(), HashName(source.uri), mark, source, error);
}

bool TThumbnailCache::write(const QString& folder, const QString& file, QImage image, const TThumbnailSource& source,
                            QString* error) const
{
    if (!source.exists || isInside(source.path)) {
        if (error)
            *error = QStringLiteral("Not a picture outside the cache");
        return false;
    }
    if (!makeFolders(folder, error))
        return false;
    image.setText(QStringLiteral("Thumb::URI"), source.uri);
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
    image.setText(QStringLiteral("Software"), QStringLiteral("Zorvex " ZORVEX_VERSION_TEXT));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // zlib's fast level: a thumbnail is a few kilobytes either way, and a folder of them
        // is written while the user waits.
        writer.setQuality(80);
        if (!writer.write(image)) {
            if (error)
                *error = writer.errorString();
            return false;
        }
    }
    // A reader never sees a half-written thumbnail: a private temporary (0600, mkstemp's mode)
    // in the same folder, renamed over the old file once complete.
    QByteArray tmpl = QFile::encodeName(folder + QLatin1String("/.zorvex-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error)
            *error = folder + QLatin1String(": ") + errnoText();
        return false;
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    const bool written = left == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : savedErrno;
        if (error)
            *error = folder + QLatin1String(": ") + errnoText();
        ::unlink(tmpl.constData());
        return false;
    }
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + file);
    if (::rename(tmpl.constData(), target.constData()) != 0) {
        if (error)
            *error = folder + QLatin1String(": ") + errnoText();
        ::unlink(tmpl.constData());
        return false;
    }
    return true;
}

} // namespace platform
