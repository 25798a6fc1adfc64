// Mask splitting and matching, the attribute filter and the folder listing helper.
#include "browser/Masks.h"
#include "platform/DirReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace browser;

class TestMasks : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void matchList_data();
    void matchList();
    void duplicatesAfterBuildIgnored();
    void attributeFilter_data();
    void attributeFilter();
    void listFolderFiles();
};

void TestMasks::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("list"); // Mask read back: the sorted list joined with ";"
    QTest::newRow("empty text is every file") << ""
                                              << "*";
    QTest::newRow("bare word is contained") << "jpg"
                                            << "*jpg*";
    QTest::newRow("empty piece becomes **") << "*.bmp;;*.gif"
                                            << "**;*.bmp;*.gif";
    QTest::newRow("wildcard without dot gets a star") << "a?c"
                                                      << "a?c*";
    QTest::newRow("dot kept as is") << "README.TXT"
                                    << "readme.txt";
    QTest::newRow("comma is a separator, blanks trimmed") << " *.PNG , *.jpg"
                                                          << "*.jpg;*.png";
    QTest::newRow("trailing separator adds nothing") << "*.png;"
                                                     << "*.png";
    QTest::newRow("blank piece") << "*.png;  ;"
                                 << "**;*.png";
    QTest::newRow("duplicates in the text stay") << "*.png;*.png"
                                                 << "*.png;*.png";
}

void TestMasks::split()
{
    QFETCH(QString, text);
    QFETCH(QString, list);
    TMaskList masks;
    SplitMasks(text, masks);
    QCOMPARE(masks.items().join(';'), list);
}

void TestMasks::matchList_data()
{
    QTest::addColumn<QString>("maskText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("empty mask, any name") << ""
                                          << "noext" << true;
    QTest::newRow("jpg inside") << "jpg"
                                << "myjpgfile.bmp" << true;
    QTest::newRow("jpg absent") << "jpg"
                                << "photo.png" << false;
    QTest::newRow("empty piece matches all") << "*.bmp;;*.gif"
                                             << "notes.txt" << true;
    QTest::newRow("a?c matches abc") << "a?c"
                                     << "abc" << true;
    QTest::newRow("a?c matches abcd") << "a?c"
                                      << "abcd" << true;
    QTest::newRow("a?c needs the a") << "a?c"
                                     << "xbc" << false;
    QTest::newRow("? needs a character") << "a?c"
                                         << "a" << false;
    QTest::newRow("*.jp? matches a.jpg") << "*.jp?"
                                         << "a.jpg" << true;
    QTest::newRow("*.jp? needs the last char") << "*.jp?"
                                               << "a.jp" << false;
    QTest::newRow("no backtracking: a.jpg.jpg") << "*.jpg"
                                                << "a.jpg.jpg" << false;
    QTest::newRow("first occurrence is the last") << "*.jpg"
                                                  << "photo.old.jpg" << true;
    QTest::newRow("case ignored") << "*.JPG"
                                  << "Photo.jpg" << true;
    QTest::newRow("case ignored in the name") << "*.jpg"
                                              << "PHOTO.JPG" << true;
    QTest::newRow("*.* without a dot") << "*.*"
                                       << "Makefile" << true;
    QTest::newRow("*.* with a dot") << "*.*"
                                    << "a.b" << true;
    QTest::newRow("*.* in a list") << "*.png;*.*"
                                   << "README" << true;
    QTest::newRow("*.? still needs its dot") << "*.?"
                                             << "Makefile" << false;
    QTest::newRow("a*.* is no catch-all") << "a*.*"
                                          << "b.txt" << false;
    QTest::newRow("exact name") << "readme.txt"
                                << "README.TXT" << true;
    QTest::newRow("exact name, other") << "readme.txt"
                                       << "readme.txt.bak" << false;
    QTest::newRow("literal then star") << "img*"
                                       << "img_001.png" << true;
    QTest::newRow("literal must start the name") << "img*"
                                                 << "my_img.png" << false;
    QTest::newRow("literal tail must end the name") << "*.png"
                                                    << "a.pngx" << false;
    QTest::newRow("empty name always matches") << "*.png"
                                               << "" << true;
    QTest::newRow("layout mask !.!") << "!.!"
                                     << "a.jpg" << false;
}

void TestMasks::matchList()
{
    QFETCH(QString, maskText);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    TMaskList masks;
    SplitMasks(maskText, masks);
    QCOMPARE(MatchesMaskList(name, &masks), matches);
}

void TestMasks::duplicatesAfterBuildIgnored()
{
    TMaskList masks;
    SplitMasks("*.png;*.gif", masks);
    masks.add("*.png");
    masks.add("*.bmp");
    QCOMPARE(masks.items().join(';'), QString("*.bmp;*.gif;*.png"));
    QVERIFY(!MatchesMaskList("a.png", nullptr));
    TMaskList empty;
    QVERIFY(!MatchesMaskList("a.png", &empty));
    QVERIFY(!MatchesMask(u"a", u""));
}

void TestMasks::attributeFilter_data()
{
    using namespace platform;
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<uint>("types");
    QTest::addColumn<bool>("passes");
    const uint def = kDefaultFileTypes;
    QTest::newRow("plain file") << uint(kAttrArchive) << def << true;
    QTest::newRow("read-only file") << uint(kAttrArchive | kAttrReadOnly) << def << true;
    QTest::newRow("hidden with archive bit") << uint(kAttrArchive | kAttrHidden) << def << false;
    QTest::newRow("system") << uint(kAttrSystem) << def << false;
    QTest::newRow("temporary") << uint(kAttrArchive | kAttrTemporary) << def << false;
    QTest::newRow("no bits always pass") << 0u << 0u << true;
    QTest::newRow("folder bit is no part") << uint(kAttrDirectory) << 0u << true;
    QTest::newRow("ftAll lists everything") << uint(kAttrHidden | kAttrSystem) << uint(FileTypeBit(ftAll)) << true;
    QTest::newRow("hidden allowed") << uint(kAttrArchive | kAttrHidden) << uint(def | FileTypeBit(ftHidden)) << true;
    QTest::newRow("archive not allowed") << uint(kAttrArchive) << uint(FileTypeBit(ftReadonly)) << false;
}

void TestMasks::attributeFilter()
{
    QFETCH(uint, attributes);
    QFETCH(uint, types);
    QFETCH(bool, passes);
    QCOMPARE(PassesAttributeFilter(attributes, types), passes);
}

void TestMasks::listFolderFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* n : {"a.jpg", "B.JPG", "c.png", ".hidden.jpg"}) {
        QFile f(dir.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir("sub.jpg"));

    QStringList out{"stale"};
    ListFolderFiles(dir.path(), "*.jpg", false, kDefaultFileTypes, out);
    out.sort();
    QCOMPARE(out, QStringList({"B.JPG", "a.jpg"})); // stored names; no folder, no hidden file

    ListFolderFiles(dir.path(), "*.jpg", true, kDefaultFileTypes | FileTypeBit(ftHidden), out);
    out.sort();
    QCOMPARE(out, QStringList({dir.filePath(".hidden.jpg"), dir.filePath("B.JPG"), dir.filePath("a.jpg")}));

    ListFolderFiles(dir.filePath("missing"), "*", false, kDefaultFileTypes, out);
    QVERIFY(out.isEmpty());
}

QTEST_GUILESS_MAIN(TestMasks)
#include "tst_masks.moc"
