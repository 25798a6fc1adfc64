// libtiff and the newer formats' libraries are loaded on their first call, through stubs: the
// program starts without them, and the first calls (from several threads at once, with
// variadic arguments such as TIFFSetField's) reach the real functions with their arguments.
#include "Helpers.h"

#include <QTemporaryDir>
#include <QTest>

#include <link.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

bool loaded(const char* soname)
{
    struct Search {
        const char* name;
        bool found;
    } search{soname, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

} // namespace

class TestLazyLink : public QObject {
    Q_OBJECT
private slots:
    void theLibrariesLoadOnTheirFirstCall()
    {
        for (const char* so : {"libtiff.so", "libwebp.so", "libheif.so", "libavif.so", "libjxl.so"})
            QVERIFY2(!loaded(so), so);

        // Each thread writes and reads back its own TIFF (uncompressed: 1) and lossless WebP,
        // all starting together, so that first calls into one library race.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const codec::Bitmap picture = testing::gradient(37, 23);
        const QImage want = testing::toImage(picture);
        constexpr int kThreads = 6;
        std::vector<QImage> got(2 * kThreads);
        std::vector<codec::Status> status(4 * kThreads, codec::kOk);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                const QByteArray tif = QFile::encodeName(dir.filePath(QStringLiteral("%1.tif").arg(t)));
                const QByteArray webp = QFile::encodeName(dir.filePath(QStringLiteral("%1.webp").arg(t)));
                codec::Bitmap a, b;
                status[4 * t] = codec::writetiffile(tif.constData(), 1, 24, false, false, picture);
                status[4 * t + 1] = codec::readtiffile(tif.constData(), 0, false, 0, a, nullptr);
                status[4 * t + 2] = codec::writewebpfile(webp.constData(), 100, true, 24, false, picture);
                status[4 * t + 3] = codec::readwebpfile(webp.constData(), 0, false, b, nullptr);
                got[2 * t] = testing::toImage(a);
                got[2 * t + 1] = testing::toImage(b);
            });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < int(status.size()); ++i)
            QCOMPARE(int(status[i]), int(codec::kOk));
        for (const QImage& image : got)
            QCOMPARE(testing::maxDifference(image, want), 0);
        QVERIFY(loaded("libtiff.so"));
        QVERIFY(loaded("libwebp.so"));
        QVERIFY(!loaded("libheif.so"));
    }
};

QTEST_GUILESS_MAIN(TestLazyLink)
#include "tst_lazylink.moc"
