#pragma once
// The desktop's shared thumbnail cache (freedesktop): PNG files named after the MD5 of the
// picture's URI, in thumbnails/normal (128 px) and thumbnails/large (256 px), carrying the URI
// and the picture's modification time, so that Zorvex and the file managers use each other's.
// Pictures that could not be read get a marker under fail/zorvex-VERSION/ and are not retried
// until they change.
#include <QImage>
#include <QString>

namespace platform {

enum class ThumbnailSize { Normal, Large };

int ThumbnailPixels(ThumbnailSize size); // 128 or 256
// The size whose thumbnails serve a display of this many pixels: Normal up to 128.
ThumbnailSize ThumbnailSizeFor(int displayPixels);

// $XDG_CACHE_HOME/thumbnails when that is an absolute path, else ~/.cache/thumbnails.
QString DefaultThumbnailRoot();

// What the cache knows of a picture: its URI and the facts a thumbnail must match.
struct TThumbnailSource {
    QString path;     // absolute
    QString uri;      // file:///... percent-encoded
    qint64 mtime = 0; // seconds since 1970
    qint64 size = 0;  // bytes
    bool exists = false;
};

class TThumbnailCache {
public:
    explicit TThumbnailCache(QString root = DefaultThumbnailRoot());

    const QString& root() const { return root_; }

    static TThumbnailSource Source(const QString& path);
    static QString Uri(const QString& absolutePath);
    static QString HashName(const QString& uri); // the MD5 of the URI in hex, and ".png"

    QString thumbnailPath(const QString& uri, ThumbnailSize size) const;
    QString failurePath(const QString& uri) const;
    // A picture inside the cache itself is never thumbnailed.
    bool isInside(const QString& absolutePath) const;

    // The thumbnail of the source when one is there and is current (same URI, same MTime, and
    // the same file size when it records one); a null image otherwise.
    QImage lookup(const TThumbnailSource& source, ThumbnailSize size) const;
    // A current failure marker of ours is there.
    bool hasFailed(const TThumbnailSource& source) const;

    // Writes the picture, scaled down to fit the size (never up), with its URI and MTime: to a
    // temporary in the same folder, then renamed over the old one; files 0600, folders 0700.
    bool store(const TThumbnailSource& source, ThumbnailSize size, const QImage& picture,
               QString* error = nullptr) const;
    bool storeFailure(const TThumbnailSource& source, QString* error = nullptr) const;

    // The picture scaled as store() scales it.
    static QImage Scaled(const QImage& picture, ThumbnailSize size);

private:
    bool write(const QString& folder, const QString& file, QImage image, const TThumbnailSource& source,
               QString* error) const;
    static bool matches(const QImage& thumb, const TThumbnailSource& source);

    QString root_;
};

} // namespace platform
