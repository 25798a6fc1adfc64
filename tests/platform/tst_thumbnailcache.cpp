// The shared thumbnail cache, read and written by the desktop's rules, so that thumbnails of
// other programs serve us and ours serve them.
#include "platform/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QUrl>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace platform;

namespace {

QString writePicture(const QString& path, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return img.save(path, "png") ? path : QString();
}

void setMtime(const QString& path, qint64 secs)
{
    utimbuf t{time_t(secs), time_t(secs)};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &t) == 0);
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The file name by the rules, worked out here by hand: MD5 of the URI's bytes in lower-case hex.
QString expectedName(const QByteArray& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + ".png";
}

} // namespace

class TestThumbnailCache : public QObject {
    Q_OBJECT
private slots:
    void writtenThumbnailFollowsTheRules_data();
    void writtenThumbnailFollowsTheRules();
    void staleThumbnailIsNotUsed_data();
    void staleThumbnailIsNotUsed();
    void otherProgramsThumbnailIsUsed();
    void failureMarkerHoldsUntilTheFileChanges();
    void cacheRootFollowsXdg();
};

void TestThumbnailCache::writtenThumbnailFollowsTheRules_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide normal") << 1000 << 500 << false << QSize(128, 64);
    QTest::newRow("tall large") << 300 << 600 << true << QSize(128, 256);
    QTest::newRow("small is not enlarged") << 100 << 40 << false << QSize(100, 40);
}

void TestThumbnailCache::writtenThumbnailFollowsTheRules()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, large);
    QFETCH(QSize, expected);
    QTemporaryDir dir;
    const QString root = dir.path() + "/cache/thumbnails";
    // A blank in the name is percent-encoded in the URI, as every desktop program writes it.
    const QString pic = writePicture(dir.path() + "/my photo.png", w, h);
    setMtime(pic, 1700000000);
    QImage full(pic);
    TThumbnailCache cache(root);
    const TThumbnailSource src = TThumbnailCache::Source(pic);
    const ThumbnailSize size = large ? ThumbnailSize::Large : ThumbnailSize::Normal;
    QString error;
    QVERIFY2(cache.store(src, size, full, &error), qPrintable(error));

    const QByteArray uri = "file://" + QFile::encodeName(dir.path()).replace(" ", "%20") + "/my%20photo.png";
    const QString file = root + (large ? "/large/" : "/normal/") + expectedName(uri);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    QImageReader reader(file, "png");
    const QImage thumb = reader.read();
    QCOMPARE(thumb.size(), expected);
    QCOMPARE(thumb.text("Thumb::URI"), QString::fromLatin1(uri));
    QCOMPARE(thumb.text("Thumb::MTime"), QStringLiteral("1700000000"));
    QCOMPARE(thumb.text("Thumb::Size"), QString::number(QFileInfo(pic).size()));
    QCOMPARE(modeOf(file), 0600);
    for (const QString& folder : {root, root + (large ? "/large" : "/normal")})
        QCOMPARE(modeOf(folder), 0700);
    // Nothing but the thumbnail is left behind (no temporary).
    QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(cache.lookup(src, size).size(), expected);
    QVERIFY(cache.lookup(src, large ? ThumbnailSize::Normal : ThumbnailSize::Large).isNull());
}

void TestThumbnailCache::staleThumbnailIsNotUsed_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("file is newer") << "mtime";
    QTest::newRow("file was rewritten in the same second") << "size";
    QTest::newRow("thumbnail of another file under this name") << "uri";
}

void TestThumbnailCache::staleThumbnailIsNotUsed()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    TThumbnailCache cache(dir.path() + "/thumbnails");
    const QString pic = writePicture(dir.path() + "/a.png", 400, 300);
    setMtime(pic, 1600000000);
    TThumbnailSource src = TThumbnailCache::Source(pic);
    QVERIFY(cache.store(src, ThumbnailSize::Normal, QImage(pic)));
    QVERIFY(!cache.lookup(src, ThumbnailSize::Normal).isNull());
    if (change == "mtime") {
        setMtime(pic, 1600000100);
    } else if (change == "size") {
        writePicture(pic, 500, 300);
        setMtime(pic, 1600000000);
    } else {
        // Another file's thumbnail copied into this one's place.
        const QString other = writePicture(dir.path() + "/b.png", 10, 10);
        setMtime(other, 1600000000);
        QFile::remove(cache.thumbnailPath(src.uri, ThumbnailSize::Normal));
        QVERIFY(cache.store(TThumbnailCache::Source(other), ThumbnailSize::Normal, QImage(other)));
        QVERIFY(QFile::rename(cache.thumbnailPath(TThumbnailCache::Uri(other), ThumbnailSize::Normal),
                              cache.thumbnailPath(src.uri, ThumbnailSize::Normal)));
    }
    src = TThumbnailCache::Source(pic);
    QVERIFY(cache.lookup(src, ThumbnailSize::Normal).isNull());
    // Made again, it is current once more.
    QVERIFY(cache.store(src, ThumbnailSize::Normal, QImage(pic)));
    QVERIFY(!cache.lookup(src, ThumbnailSize::Normal).isNull());
}

void TestThumbnailCache::otherProgramsThumbnailIsUsed()
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/thumbnails";
    const QString pic = writePicture(dir.path() + "/shot.png", 2000, 1000);
    setMtime(pic, 1650000000);
    // As a file manager writes it: only the two required keys, its own pixels.
    QVERIFY(QDir().mkpath(root + "/large"));
    QImage theirs(256, 128, QImage::Format_ARGB32);
    theirs.fill(Qt::red);
    const QByteArray uri = QUrl::fromLocalFile(pic).toEncoded();
    theirs.setText("Thumb::URI", QString::fromLatin1(uri));
    theirs.setText("Thumb::MTime", "1650000000");
    QVERIFY(theirs.save(root + "/large/" + expectedName(uri), "png"));

    TThumbnailCache cache(root);
    const QImage got = cache.lookup(TThumbnailCache::Source(pic), ThumbnailSize::Large);
    QCOMPARE(got.size(), QSize(256, 128));
    QCOMPARE(got.pixelColor(10, 10), QColor(Qt::red));
}

void TestThumbnailCache::failureMarkerHoldsUntilTheFileChanges()
{
    QTemporaryDir dir;
    TThumbnailCache cache(dir.path() + "/thumbnails");
    const QString pic = dir.path() + "/broken.jpg";
    QFile f(pic);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a jpeg");
    f.close();
    setMtime(pic, 1600000000);
    TThumbnailSource src = TThumbnailCache::Source(pic);
    QVERIFY(!cache.hasFailed(src));
    QVERIFY(cache.storeFailure(src));
    QVERIFY(cache.failurePath(src.uri).contains("/fail/zorvex-"));
    QVERIFY(cache.hasFailed(src));
    QCOMPARE(modeOf(cache.failurePath(src.uri)), 0600);
    setMtime(pic, 1600000500);
    QVERIFY(!cache.hasFailed(TThumbnailCache::Source(pic)));
}

void TestThumbnailCache::cacheRootFollowsXdg()
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/xdgcache");
    QCOMPARE(DefaultThumbnailRoot(), QStringLiteral("/tmp/xdgcache/thumbnails"));
    qputenv("XDG_CACHE_HOME", "relative/cache");
    QCOMPARE(DefaultThumbnailRoot(), QDir::homePath() + "/.cache/thumbnails");
    qputenv("XDG_CACHE_HOME", saved);
    // A relative root is taken from the working folder: every path below it is absolute.
    QCOMPARE(TThumbnailCache("rel/thumbnails").root(), QDir::currentPath() + "/rel/thumbnails");
    // Pictures inside the cache are never thumbnailed (that would feed on itself).
    QTemporaryDir dir;
    TThumbnailCache cache(dir.path() + "/thumbnails");
    QVERIFY(QDir().mkpath(dir.path() + "/thumbnails/normal"));
    const QString inner = writePicture(dir.path() + "/thumbnails/normal/x.png", 10, 10);
    QVERIFY(!cache.store(TThumbnailCache::Source(inner), ThumbnailSize::Normal, QImage(inner)));
}

QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
