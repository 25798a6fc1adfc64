// Folder history stacks and filter records, as the main window's menus use them.
#include "browser/Filters.h"
#include "browser/History.h"

#include <QTest>

using namespace browser;

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void visitsBuildTheBackStack();
    void newFolderAfterBackClearsForward();
    void choosingSecondBackEntry();
    void sameFolderRecordsNothing();
    void applyingSettingsRecordsNothing();
    void emptyStackStepsNowhere();
    void filterRecords_data();
    void filterRecords();
    void formattedRecordSplitsBack();
};

static TFolderHistory visit(const QStringList& folders)
{
    TFolderHistory h;
    for (const QString& f : folders)
        h.DirChanged(f, false);
    return h;
}

// A step as the main window makes it: take the target, set the folder, end the step.
static void go(TFolderHistory& h, const QString& target)
{
    QVERIFY(!target.isEmpty());
    h.DirChanged(target, false);
    h.EndStep();
}

void TestHistory::visitsBuildTheBackStack()
{
    TFolderHistory h = visit({"/A", "/B", "/C"});
    QCOMPARE(h.back().items(), (QStringList{"/B", "/A"}));
    QVERIFY(h.forward().Empty());

    go(h, h.StepBack());
    QCOMPARE(h.current(), QString("/B"));
    QCOMPARE(h.back().items(), QStringList{"/A"});
    QCOMPARE(h.forward().items(), QStringList{"/C"});

    go(h, h.StepForward());
    QCOMPARE(h.current(), QString("/C"));
    QCOMPARE(h.back().items(), (QStringList{"/B", "/A"}));
    QVERIFY(h.forward().Empty());
}

void TestHistory::newFolderAfterBackClearsForward()
{
    TFolderHistory h = visit({"/A", "/B", "/C"});
    go(h, h.StepBack());
    h.DirChanged("/D", false);
    QVERIFY(h.forward().Empty());
    QCOMPARE(h.back().items(), (QStringList{"/B", "/A"}));
}

void TestHistory::choosingSecondBackEntry()
{
    TFolderHistory h = visit({"/A", "/B", "/C"});
    const QString target = h.ChooseBack(1);
    QCOMPARE(target, QString("/A"));
    go(h, target);
    QVERIFY(h.back().Empty());
    QCOMPARE(h.forward().items(), (QStringList{"/B", "/C"}));
}

void TestHistory::sameFolderRecordsNothing()
{
    TFolderHistory h = visit({"/A", "/A", "/a"});
    // Exact comparison: "/a" is another folder on a case-sensitive system.
    QCOMPARE(h.back().items(), QStringList{"/A"});
}

void TestHistory::applyingSettingsRecordsNothing()
{
    TFolderHistory h;
    h.DirChanged("/A", false);
    h.DirChanged("/B", true);
    QVERIFY(h.back().Empty());
    QCOMPARE(h.current(), QString("/B"));
}

void TestHistory::emptyStackStepsNowhere()
{
    TFolderHistory h = visit({"/A"});
    QCOMPARE(h.StepBack(), QString());
    QVERIFY(!h.startingUp());
    QVERIFY(h.forward().Empty());
    QCOMPARE(h.ChooseBack(3), QString());
}

void TestHistory::filterRecords_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("caption");
    const QString sep(kFilterSeparator);
    QTest::newRow("plain") << "JPEG files " + sep + " *.jpg;*.jpeg"
                           << "JPEG files"
                           << "*.jpg;*.jpeg"
                           << "JPEG files";
    QTest::newRow("no separator") << "  Just a name  "
                                  << "Just a name"
                                  << ""
                                  << "Just a name";
    QTest::newRow("run of separators") << "A" + sep + sep + "*.a"
                                       << "A"
                                       << "*.a"
                                       << "A";
    QTest::newRow("leading separator") << sep + "B " + sep + " *.b"
                                       << "B"
                                       << "*.b"
                                       << "B";
    QTest::newRow("bar in name") << "Pics|more " + sep + " *.p"
                                 << "Pics|more"
                                 << "*.p"
                                 << "Pics";
    QTest::newRow("equals kept") << "E " + sep + " a=b"
                                 << "E"
                                 << "a=b"
                                 << "E";
}

void TestHistory::filterRecords()
{
    QFETCH(QString, record);
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(QString, caption);
    const FilterRecord r = SplitFilterRecord(record);
    QCOMPARE(r.name, name);
    QCOMPARE(r.mask, mask);
    QCOMPARE(FilterMenuCaption(record), caption);
}

void TestHistory::formattedRecordSplitsBack()
{
    const QString rec = FormatFilterRecord("Raw", "*.cr2;*.nef");
    QCOMPARE(rec, QString("Raw ") + kFilterSeparator + " *.cr2;*.nef");
    QCOMPARE(SplitFilterRecord(rec).mask, QString("*.cr2;*.nef"));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
