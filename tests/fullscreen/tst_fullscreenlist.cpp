// The full-screen walk: stepping at the ends, the slide show's order and open requests.
#include "fullscreen/FullScreenList.h"

#include <QTest>

using fullscreen::FullScreenList;

class TestFullScreenList : public QObject {
    Q_OBJECT
private slots:
    void roundsHalvesToEven_data();
    void roundsHalvesToEven();
    void stepsStopAtTheEnds();
    void slideInOrderWrapsAndStartsFromMinusOne();
    void slideRandomPicksHalvesToEven();
    void slideOnEmptyListDoesNothing();
    void openRequestChangesFolderIgnoringCase();
    void openRequestInSameFolderKeepsList();
    void openRequestWithoutOpenIsIgnored();
    void openRequestTellsFoldersAndNamesByCase();
};

void TestFullScreenList::roundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("2.49") << 2.49 << 2;
    QTest::newRow("2.51") << 2.51 << 3;
    QTest::newRow("0") << 0.0 << 0;
}

void TestFullScreenList::roundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(fullscreen::roundHalfEven(value), rounded);
}

void TestFullScreenList::stepsStopAtTheEnds()
{
    FullScreenList list;
    list.setFolder("/pics");
    list.setFiles({"a.jpg", "b.jpg", "c.jpg"});
    list.setIndex(2);
    QCOMPARE(list.currentPath(), QString("/pics/c.jpg"));
    QVERIFY(!list.next());
    QCOMPARE(list.index(), 2);
    list.setIndex(0);
    QVERIFY(!list.prev());
    QVERIFY(list.next());
    QCOMPARE(list.index(), 1);
    list.setIndex(-1);
    QCOMPARE(list.currentPath(), QString());
}

void TestFullScreenList::slideInOrderWrapsAndStartsFromMinusOne()
{
    FullScreenList list;
    list.setFiles({"a", "b", "c"});
    list.setIndex(-1);
    QList<int> seen;
    for (int i = 0; i < 5; ++i) {
        QVERIFY(list.slideStep(false, {}));
        seen << list.index();
    }
    QCOMPARE(seen, (QList<int>{0, 1, 2, 0, 1}));
}

void TestFullScreenList::slideRandomPicksHalvesToEven()
{
    FullScreenList list;
    list.setFiles({"a", "b", "c", "d", "e"});
    // 0.125 * 4 = 0.5 -> 0; 0.375 * 4 = 1.5 -> 2; 0.99 * 4 = 3.96 -> 4
    const QList<double> fractions{0.125, 0.375, 0.99};
    QList<int> seen;
    for (double f : fractions) {
        list.slideStep(true, [f] { return f; });
        seen << list.index();
    }
    QCOMPARE(seen, (QList<int>{0, 2, 4}));

    FullScreenList one;
    one.setFiles({"only"});
    for (double f : {0.0, 0.5, 0.999}) {
        one.slideStep(true, [f] { return f; });
        QCOMPARE(one.index(), 0);
    }
}

void TestFullScreenList::slideOnEmptyListDoesNothing()
{
    FullScreenList list;
    list.setIndex(-1);
    QVERIFY(!list.slideStep(false, {}));
    QCOMPARE(list.index(), -1);
}

void TestFullScreenList::openRequestChangesFolderIgnoringCase()
{
    FullScreenList list;
    list.setFolder("/old");
    list.setFiles({"x.jpg"});
    list.setMask("*.jpg", 7);
    QString listedFolder;
    QString listedMask;
    auto lister = [&](const QString& folder, const QString& mask, int) {
        listedFolder = folder;
        listedMask = mask;
        return QStringList{"A.JPG", "Photo.jpg"};
    };
    QVERIFY(list.openRequest({"Open(\"/new/photo.JPG\")"}, lister));
    QCOMPARE(listedFolder, QString("/new/"));
    QCOMPARE(listedMask, QString("*.jpg"));
    QCOMPARE(list.folder(), QString("/new/"));
    QCOMPARE(list.index(), 1);
}

void TestFullScreenList::openRequestInSameFolderKeepsList()
{
    FullScreenList list;
    list.setFolder("/Pics/");
    list.setFiles({"a.jpg", "b.jpg"});
    bool listed = false;
    auto lister = [&](const QString&, const QString&, int) {
        listed = true;
        return QStringList{};
    };
    QVERIFY(list.openRequest({"Open(\"/Pics/B.jpg\")"}, lister));
    QVERIFY(!listed);
    QCOMPARE(list.index(), 1);
    QVERIFY(list.openRequest({"Open(\"/Pics/missing.jpg\")"}, lister));
    QCOMPARE(list.index(), -1);
}

void TestFullScreenList::openRequestTellsFoldersAndNamesByCase()
{
    FullScreenList list;
    list.setFolder("/Pics/");
    list.setFiles({"a.jpg"});
    // /pics is another folder than /Pics on Linux: it is listed.
    auto lister = [](const QString& folder, const QString&, int) {
        return folder == "/pics/" ? QStringList{"A.JPG", "a.jpg", "b.jpg"} : QStringList{};
    };
    QVERIFY(list.openRequest({"Open(\"/pics/a.jpg\")"}, lister));
    QCOMPARE(list.folder(), QString("/pics/"));
    QCOMPARE(list.index(), 1); // the exact spelling, not the first without regard to case
    QVERIFY(list.openRequest({"Open(\"/pics/B.JPG\")"}, lister));
    QCOMPARE(list.index(), 2);
}

void TestFullScreenList::openRequestWithoutOpenIsIgnored()
{
    FullScreenList list;
    list.setIndex(0);
    list.setFiles({"a"});
    QVERIFY(!list.openRequest({"Print(\"/a\")"}, {}));
    QVERIFY(!list.openRequest({}, {}));
    QCOMPARE(list.index(), 0);
}

QTEST_GUILESS_MAIN(TestFullScreenList)
#include "tst_fullscreenlist.moc"
