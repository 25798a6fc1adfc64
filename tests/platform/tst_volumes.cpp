// The system's mounted volumes: a mount or an unmount made while the program runs shows in the
// next list, although the list is kept while the mount table stays the same.
#include "platform/Volumes.h"
#include "tests/platform/ScratchDisk.h"

#include <QFileInfo>
#include <QTest>

using namespace platform;

class TestVolumes : public QObject {
    Q_OBJECT
private slots:
    void mountsAndUnmountsShow();
};

namespace {
QStringList roots(const Volumes& volumes)
{
    QStringList out;
    for (const Volume& v : volumes.Mounted())
        out << v.root;
    return out;
}
} // namespace

void TestVolumes::mountsAndUnmountsShow()
{
    const SystemVolumes volumes;
    const QStringList before = roots(volumes);
    QCOMPARE(before.first(), QString("/"));
    QString path;
    {
        ScratchDisk disk("size=64k");
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        path = QFileInfo(disk.path()).canonicalFilePath();
        const QStringList during = roots(volumes);
        // The new volume among the others, in path order after "/".
        QStringList expected = before.mid(1);
        expected << path;
        expected.sort();
        expected.prepend("/");
        QCOMPARE(during, expected);
        for (const Volume& v : volumes.Mounted())
            if (v.root == path) {
                QCOMPARE(v.kind, VolumeKind::RamDisk);
                QCOMPARE(v.fsType, QString("tmpfs"));
                QCOMPARE(v.device, QString("tmpfs"));
            }
        QCOMPARE(volumes.RootOf(path + "/inner"), path);
        QCOMPARE(SystemVolumes().RootOf(path), path); // one list for every user
        {
            ScratchDisk second("size=64k");
            QVERIFY2(second.mounted(), qPrintable(second.reason()));
            const QString inner = QFileInfo(second.path()).canonicalFilePath();
            QVERIFY(roots(volumes).contains(inner));
            QCOMPARE(volumes.RootOf(inner), inner);
        }
        QCOMPARE(roots(volumes), during);
    }
    QCOMPARE(roots(volumes), before);
    QCOMPARE(volumes.RootOf(path), volumes.RootOf(QFileInfo(path).path()));
}

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
