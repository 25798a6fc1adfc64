// Thumbnails of a folder: made on the workers and written to the shared cache, remade when the
// file changed, failures marked and not retried; the file list's thumbnail view over real files,
// sharing its selection with the report view and holding only the rows near the screen.
#include "browser/QuickFileList.h"
#include "browser/ThumbnailLoader.h"
#include "browser/ThumbnailView.h"
#include "platform/ThumbnailCache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QWheelEvent>

#include <utime.h>

using namespace browser;
using platform::ThumbnailSize;
using platform::TThumbnailCache;

namespace {

// Pictures of one colour each, and a file that claims to be a JPEG but is not.
struct Pictures {
    QTemporaryDir dir;
    QString cacheRoot() const { return dir.path() + "/cache/thumbnails"; }
    QString folder() const { return dir.path() + "/pics/"; }
    Pictures() { QDir().mkpath(folder()); }
    QString picture(const QString& name, QColor colour, QSize size = QSize(640, 480), qint64 mtime = 1700000000)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = folder() + name;
        if (!img.save(path))
            return {};
        touch(path, mtime);
        return path;
    }
    QString broken(const QString& name)
    {
        QFile f(folder() + name);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("\xFF\xD8 this is no picture at all");
        f.close();
        touch(f.fileName(), 1700000000);
        return f.fileName();
    }
    static void touch(const QString& path, qint64 mtime)
    {
        utimbuf t{time_t(mtime), time_t(mtime)};
        ::utime(QFile::encodeName(path).constData(), &t);
    }
};

QByteArray jpegOf(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 90);
    return bytes;
}

// A photo with a camera's EXIF block holding thumb in IFD1, in either byte order; offsetSkew
// points the thumbnail's offset past where it is (a damaged block).
QByteArray photoWithExif(const QByteArray& photo, const QByteArray& thumb, bool bigEndian, quint32 offsetSkew = 0)
{
    QByteArray tiff;
    // Least significant byte first, reversed for Motorola order.
    auto put = [&](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b.append(char(v >> (8 * i) & 0xFF));
        if (bigEndian)
            std::reverse(b.begin(), b.end());
        tiff.append(b);
    };
    auto u16 = [&](quint32 v) { put(v, 2); };
    auto u32 = [&](quint32 v) { put(v, 4); };
    tiff.append(bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4));
    u32(8);
    u16(0); // IFD0: no entries, IFD1 next
    u32(14);
    u16(2); // IFD1: where the thumbnail is and how long
    u16(0x0201), u16(4), u32(1), u32(44 + offsetSkew);
    u16(0x0202), u16(4), u32(1), u32(quint32(thumb.size()));
    u32(0);
    tiff.append(thumb);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const qsizetype length = body.size() + 2;
    QByteArray out("\xFF\xD8\xFF\xE1", 4);
    out.append(char(length >> 8)).append(char(length & 0xFF)).append(body);
    return out + photo.mid(2);
}

QImage readPng(const QString& path)
{
    QImageReader r(path, "png");
    return r.read();
}

} // namespace

class TestThumbnails : public QObject {
    Q_OBJECT
private slots:
    void madeThumbnailsGoToTheCache();
    void changedFileIsRemade();
    void failingFileIsMarkedAndNotRetried();
    void cameraThumbnailServesTheNormalSize_data();
    void cameraThumbnailServesTheNormalSize();
    void thumbnailViewShowsPicturesAndSharesSelection();
    void offscreenRowsAreDropped();
    void ctrlWheelSizesThumbnails();
};

void TestThumbnails::madeThumbnailsGoToTheCache()
{
    Pictures p;
    const QString jpg = p.picture("wide.jpg", Qt::blue, QSize(4000, 1000));
    TThumbnailLoader loader{TThumbnailCache(p.cacheRoot())};
    QSignalSpy ready(&loader, &TThumbnailLoader::thumbnailReady);
    loader.setWanted({jpg}, ThumbnailSize::Normal);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 5000);
    QCOMPARE(ready.first().at(0).toString(), jpg);
    QCOMPARE(ready.first().at(1).value<QImage>().size(), QSize(128, 32));
    // One decode fills both sizes, each read back by the rules.
    const TThumbnailCache& cache = loader.cache();
    const platform::TThumbnailSource src = TThumbnailCache::Source(jpg);
    for (auto [size, expected] :
         {std::pair{ThumbnailSize::Normal, QSize(128, 32)}, {ThumbnailSize::Large, QSize(256, 64)}}) {
        const QImage thumb = readPng(cache.thumbnailPath(src.uri, size));
        QCOMPARE(thumb.size(), expected);
        QCOMPARE(thumb.text("Thumb::URI"), QUrl::fromLocalFile(jpg).toString(QUrl::FullyEncoded));
        QCOMPARE(thumb.text("Thumb::MTime"), QStringLiteral("1700000000"));
        // JPEG's colours come back close, not exact.
        QVERIFY(qAbs(thumb.pixelColor(expected.width() / 2, expected.height() / 2).blue() - 255) < 8);
    }
    // Asked again, the cache answers: nothing is decoded.
    loader.setWanted({jpg}, ThumbnailSize::Large);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 5000);
    QCOMPARE(loader.decodeCount(), 1);
    QCOMPARE(ready.last().at(1).value<QImage>().size(), QSize(256, 64));
}

void TestThumbnails::changedFileIsRemade()
{
    Pictures p;
    const QString path = p.picture("a.png", Qt::red);
    TThumbnailCache cache(p.cacheRoot());
    QCOMPARE(TThumbnailLoader::Make(cache, path, ThumbnailSize::Normal).pixelColor(5, 5), QColor(Qt::red));
    // Rewritten green, one second later: the red thumbnail is stale and a new one is made.
    p.picture("a.png", Qt::green, QSize(640, 480), 1700000001);
    bool decoded = false;
    QCOMPARE(TThumbnailLoader::Make(cache, path, ThumbnailSize::Normal, &decoded).pixelColor(5, 5), QColor(Qt::green));
    QVERIFY(decoded);
    QCOMPARE(readPng(cache.thumbnailPath(TThumbnailCache::Uri(path), ThumbnailSize::Normal)).text("Thumb::MTime"),
             QStringLiteral("1700000001"));
}

void TestThumbnails::failingFileIsMarkedAndNotRetried()
{
    Pictures p;
    const QString bad = p.broken("bad.jpg");
    TThumbnailLoader loader{TThumbnailCache(p.cacheRoot())};
    QSignalSpy failed(&loader, &TThumbnailLoader::thumbnailFailed);
    loader.setWanted({bad}, ThumbnailSize::Normal);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QCOMPARE(loader.decodeCount(), 1);
    const QString marker = loader.cache().failurePath(TThumbnailCache::Uri(bad));
    QVERIFY(QFile::exists(marker));
    QVERIFY(!QFile::exists(loader.cache().thumbnailPath(TThumbnailCache::Uri(bad), ThumbnailSize::Normal)));
    // Another loader (the next run) reads the marker and does not try again.
    TThumbnailLoader next{TThumbnailCache(p.cacheRoot())};
    QSignalSpy failedAgain(&next, &TThumbnailLoader::thumbnailFailed);
    next.setWanted({bad}, ThumbnailSize::Normal);
    QTRY_COMPARE_WITH_TIMEOUT(failedAgain.size(), 1, 5000);
    QCOMPARE(next.decodeCount(), 0);
}

void TestThumbnails::cameraThumbnailServesTheNormalSize_data()
{
    QTest::addColumn<QSize>("thumb");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<quint32>("skew");
    QTest::addColumn<bool>("used");
    QTest::newRow("160x120, Intel order") << QSize(160, 120) << false << 0u << true;
    QTest::newRow("160x120, Motorola order") << QSize(160, 120) << true << 0u << true;
    QTest::newRow("too small for 128") << QSize(100, 75) << false << 0u << false;
    QTest::newRow("padded to another shape") << QSize(160, 90) << false << 0u << false;
    QTest::newRow("offset past the block") << QSize(160, 120) << false << 100000u << false;
}

void TestThumbnails::cameraThumbnailServesTheNormalSize()
{
    QFETCH(QSize, thumb);
    QFETCH(bool, bigEndian);
    QFETCH(quint32, skew);
    QFETCH(bool, used);
    Pictures p;
    // The embedded thumbnail is red and the photo green, so the result tells which served.
    const QString path = p.folder() + "camera.jpg";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(photoWithExif(jpegOf(QSize(1000, 750), Qt::green), jpegOf(thumb, Qt::red), bigEndian, skew));
    f.close();
    TThumbnailCache cache(p.cacheRoot());
    const QImage normal = TThumbnailLoader::Make(cache, path, ThumbnailSize::Normal);
    QCOMPARE(normal.size(), QSize(128, 96));
    const QColor c = normal.pixelColor(64, 48);
    QVERIFY2(used ? c.red() > 200 && c.green() < 60 : c.green() > 200 && c.red() < 60, qPrintable(c.name()));
    // The large size always comes from the photo itself.
    const QColor large = TThumbnailLoader::Make(cache, path, ThumbnailSize::Large).pixelColor(100, 80);
    QVERIFY(large.green() > 200 && large.red() < 60);
}

void TestThumbnails::thumbnailViewShowsPicturesAndSharesSelection()
{
    Pictures p;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < colours.size(); ++i)
        p.picture(QStringLiteral("p%1.png").arg(i), colours[i]);
    p.broken("zz.jpg");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(p.dir.path() + "/cache"));
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setYieldDuringRead(false);
    list.setMask("*.*");
    list.setDirectory(p.folder());
    list.resize(700, 500);
    list.setViewStyle(vsThumbnail);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    TThumbnailView* view = list.thumbnailView();
    QCOMPARE(list.currentView(), view);
    QCOMPARE(view->objectName(), QStringLiteral("IconsListView"));
    // The workers finish in any order.
    auto allArrived = [&] {
        for (int row = 0; row < colours.size(); ++row)
            if (view->thumbnail(row).isNull())
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allArrived(), 5000);
    // Each cell shows its own picture, in the middle of its square.
    const QImage shot = view->viewport()->grab().toImage();
    for (int row = 0; row < colours.size(); ++row) {
        const QRect cell = view->visualRect(list.model()->index(row, 0));
        const QPoint mid = view->thumbnailRect(cell).center();
        QCOMPARE(shot.pixelColor(mid * shot.devicePixelRatio()), colours[row]);
    }
    QVERIFY(view->thumbnail(4).isNull()); // the broken file keeps its type icon

    // A click in the thumbnails selects the row in the report view too, and is reported once.
    QSignalSpy index(&list, &TQuickFileList::OnItemIndexChange);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list.model()->index(2, 0)).center());
    QCOMPARE(list.ItemIndex(), 2);
    QCOMPARE(index.size(), 1);
    // The whole cell shows the selection, under the name as well as around the picture.
    const QImage selected = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(list.model()->index(2, 0));
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    for (QPoint at : {cell.topLeft() + QPoint(2, 2), view->textRect(cell).bottomRight() - QPoint(2, 0)})
        QCOMPARE(selected.pixelColor(at * selected.devicePixelRatio()), highlight);
    // Keys move it as in any view of the list; the report view shows the same row.
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(list.ItemIndex(), 3);
    QCOMPARE(index.last().at(0).toInt(), 3);
    list.setViewStyle(vsReport);
    auto* report = qobject_cast<QTreeView*>(list.currentView());
    QVERIFY(report);
    QCOMPARE(report->selectionModel()->selectedRows().value(0).row(), 3);
    list.SelectItem(1);
    list.setViewStyle(vsThumbnail);
    QCOMPARE(view->selectionModel()->selectedRows().value(0).row(), 1);
    QVERIFY(view->selectionModel()->isSelected(list.model()->index(1, 0)));
    qunsetenv("XDG_CACHE_HOME");
}

void TestThumbnails::offscreenRowsAreDropped()
{
    Pictures p;
    for (int i = 0; i < 400; ++i)
        p.picture(QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0')), QColor::fromHsv(i % 360, 200, 200),
                  QSize(32, 24));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(p.dir.path() + "/cache"));
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setYieldDuringRead(false);
    list.setMask("*.*");
    list.setDirectory(p.folder());
    list.resize(450, 300);
    list.setViewStyle(vsThumbnail);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    TThumbnailView* view = list.thumbnailView();
    QTRY_VERIFY_WITH_TIMEOUT(!view->thumbnail(0).isNull(), 5000);
    const auto [first, last] = view->visibleRows();
    QCOMPARE(first, 0);
    const int page = last - first + 1;
    QVERIFY(page > 1 && page < 40);
    // To the end: the first rows are let go, the last ones arrive; at most three pages are held.
    list.EnsureVisible(399);
    QTRY_VERIFY_WITH_TIMEOUT(!view->thumbnail(399).isNull(), 5000);
    QTRY_VERIFY(view->thumbnail(0).isNull());
    QVERIFY(view->heldCount() <= 3 * page);
    // Rows far from either end were never made.
    QVERIFY(!QFile::exists(TThumbnailCache(p.dir.path() + "/cache/thumbnails")
                               .thumbnailPath(TThumbnailCache::Uri(p.folder() + "f200.png"), ThumbnailSize::Normal)));
    qunsetenv("XDG_CACHE_HOME");
}

void TestThumbnails::ctrlWheelSizesThumbnails()
{
    Pictures p;
    p.picture("big.png", Qt::magenta, QSize(1200, 900));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(p.dir.path() + "/cache"));
    TQuickFileList list;
    list.setDirWatchEnable(false);
    list.setMask("*.*");
    list.setDirectory(p.folder());
    list.resize(600, 500);
    list.setViewStyle(vsThumbnail);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    TThumbnailView* view = list.thumbnailView();
    QTRY_VERIFY_WITH_TIMEOUT(!view->thumbnail(0).isNull(), 5000);
    QCOMPARE(view->thumbnail(0).width(), 128);
    auto wheel = [&](int notches, Qt::KeyboardModifiers mods) {
        const QPointF at(20, 20);
        QWheelEvent e(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->viewport(), &e);
    };
    wheel(4, Qt::ControlModifier);
    QCOMPARE(view->thumbnailSize(), 128 + 4 * TThumbnailView::kSizeStep);
    // Past 128 the large thumbnails serve, sharper than the normal one blown up.
    QTRY_COMPARE_WITH_TIMEOUT(view->thumbnail(0).width(), 192, 5000);
    wheel(40, Qt::ControlModifier);
    QCOMPARE(view->thumbnailSize(), TThumbnailView::kMaxSize);
    wheel(-40, Qt::ControlModifier);
    QCOMPARE(view->thumbnailSize(), TThumbnailView::kMinSize);
    wheel(3, Qt::NoModifier); // a plain wheel scrolls and leaves the size
    QCOMPARE(view->thumbnailSize(), TThumbnailView::kMinSize);
    qunsetenv("XDG_CACHE_HOME");
}

QTEST_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
