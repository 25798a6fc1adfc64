// The quick filter, custom filter entry and bookmark configuration dialogs, driven by keys and
// their buttons on the offscreen platform.
#include "browser/BmCfg.h"
#include "browser/FilterData.h"
#include "browser/QuickFilter.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace browser;

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void filterDataOkNeedsBothFields_data();
    void filterDataOkNeedsBothFields();
    void filterDataReturnsTextsAsTyped();
    void quickFilterPicksFromHistory();
    void quickFilterCancelChangesNothing();
    void bmCfgRows_data();
    void bmCfgRows();
    void bmCfgCancelKeepsTheList();
};

void TestDialogs::filterDataOkNeedsBothFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("ok");
    QTest::newRow("both") << "JPEG"
                          << "*.jpg" << true;
    QTest::newRow("no name") << ""
                             << "*.jpg" << false;
    QTest::newRow("blank name") << "   "
                                << "*.jpg" << false;
    QTest::newRow("blank mask") << "JPEG"
                                << " \t" << false;
    QTest::newRow("padded both") << " a "
                                 << " b " << true;
}

void TestDialogs::filterDataOkNeedsBothFields()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, ok);
    TFilterDataForm form;
    QVERIFY(!form.OkBtn()->isEnabled());
    form.show();
    form.NameEdit()->setFocus();
    QTest::keyClicks(form.NameEdit(), name);
    QTest::keyClicks(form.FilterEdit(), mask);
    QCOMPARE(form.OkBtn()->isEnabled(), ok);
}

void TestDialogs::filterDataReturnsTextsAsTyped()
{
    QString name = " Old ", mask = "*.old";
    QTimer::singleShot(0, this, [] {
        auto* form = qobject_cast<TFilterDataForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Edit"));
        QVERIFY(form->OkBtn()->isEnabled()); // both fields came filled
        form->FilterEdit()->setText(" *.new ");
        QTest::keyClick(form->FilterEdit(), Qt::Key_Return); // OK is the default button
    });
    QVERIFY(RunFilterData(nullptr, "Edit", name, mask));
    QCOMPARE(name, QString(" Old "));
    QCOMPARE(mask, QString(" *.new "));
}

void TestDialogs::quickFilterPicksFromHistory()
{
    QStringList history{"*.jpg", "*.gif;*.png"};
    QString text;
    QTimer::singleShot(0, this, [] {
        auto* form = qobject_cast<TQuickFilterForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Quick Filter"));
        QCOMPARE(form->FilterComboList()->count(), 2);
        QTest::keyClick(form->FilterCombo(), Qt::Key_Down);
        QTest::keyClick(form->FilterCombo(), Qt::Key_Down);
        QCOMPARE(form->Text(), QString("*.gif;*.png"));
        QTest::keyClick(form->FilterCombo(), Qt::Key_Return);
    });
    QVERIFY(RunQuickFilter(nullptr, history, text));
    QCOMPARE(text, QString("*.gif;*.png"));
    QCOMPARE(history, QStringList({"*.jpg", "*.gif;*.png"})); // the dialog adds nothing
}

void TestDialogs::quickFilterCancelChangesNothing()
{
    QStringList history{"*.jpg"};
    QString text = "unchanged";
    QTimer::singleShot(0, this, [] {
        auto* form = qobject_cast<TQuickFilterForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        QTest::keyClicks(form->FilterCombo(), "*.bmp");
        QTest::keyClick(form->FilterCombo(), Qt::Key_Escape);
    });
    QVERIFY(!RunQuickFilter(nullptr, history, text));
    QCOMPARE(text, QString("unchanged"));
    QCOMPARE(history, QStringList({"*.jpg"}));
}

void TestDialogs::bmCfgRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    const QStringList abc{"a", "b", "c"};
    QTest::newRow("up from the middle") << 1 << "UpBtn" << QStringList{"b", "a", "c"} << 0;
    QTest::newRow("up from the first") << 0 << "UpBtn" << abc << 0;
    QTest::newRow("down from the middle") << 1 << "DownBtn" << QStringList{"a", "c", "b"} << 2;
    QTest::newRow("down from the last") << 2 << "DownBtn" << abc << 2;
    QTest::newRow("delete the middle") << 1 << "DeleteBtn" << QStringList{"a", "c"} << 1;
    QTest::newRow("delete the last") << 2 << "DeleteBtn" << QStringList{"a", "b"} << 1;
}

void TestDialogs::bmCfgRows()
{
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    TBmCfgForm form;
    form.SetBookmarks({"a", "b", "c"});
    QCOMPARE(form.BmListBox()->currentRow(), 0);
    form.BmListBox()->setCurrentRow(row);
    QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(form.Bookmarks(), rows);
    QCOMPARE(form.BmListBox()->currentRow(), selected);
}

void TestDialogs::bmCfgCancelKeepsTheList()
{
    QStringList paths{"x", "y"};
    bool fontApplied = false;
    QTimer::singleShot(0, this, [] {
        auto* form = qobject_cast<TBmCfgForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        form->DeleteBtnClick();
        form->DeleteBtnClick();
        form->DeleteBtnClick(); // nothing left to delete
        QVERIFY(form->Bookmarks().isEmpty());
        form->reject();
    });
    QVERIFY(!RunBmCfg(nullptr, paths, [&](QWidget*) { fontApplied = true; }));
    QCOMPARE(paths, QStringList({"x", "y"}));
    QVERIFY(fontApplied);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
