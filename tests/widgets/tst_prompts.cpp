// The name prompt of the file operations and their progress window.
#include "widgets/MessageDlg.h"
#include "widgets/NamePrompt.h"
#include "widgets/ProgressDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace widgets;

class TestPrompts : public QObject {
    Q_OBJECT
    template <class F> void whenModal(F f)
    {
        QTimer::singleShot(0, this, [f] {
            QTRY_VERIFY(qobject_cast<TInputForm*>(QApplication::activeModalWidget()));
            f(qobject_cast<TInputForm*>(QApplication::activeModalWidget()));
        });
    }

private slots:
    void initTestCase() { SetDialogTexts({"OK", "Cancel"}); }

    // Whatever is typed, only a file name gets past OK.
    void nameQueryRefusesWhatIsNoName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a name") << "new.png" << true;
        QTest::newRow("a name with ;") << "a;b.jpg" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a path") << "../elsewhere.jpg" << false;
        QTest::newRow("dot dot") << ".." << false;
    }
    void nameQueryRefusesWhatIsNoName()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        bool okEnabled = true;
        whenModal([&](TInputForm* dlg) {
            QCOMPARE(dlg->edit()->selectedText(), QStringLiteral("old.jpg"));
            QCOMPARE(dlg->edit()->maxLength(), 255);
            QTest::keyClick(dlg->edit(), Qt::Key_Delete); // the selection: all of it
            QTest::keyClicks(dlg->edit(), typed);
            okEnabled = dlg->findChild<QPushButton*>(QStringLiteral("OK"))->isEnabled();
            QTest::keyClick(dlg->edit(), Qt::Key_Return);
            if (dlg->isVisible())
                QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QString name = QStringLiteral("old.jpg");
        QCOMPARE(NameQuery(nullptr, "Rename file", "Enter new name for:", name), accepted);
        QCOMPARE(okEnabled, accepted);
        QCOMPARE(name, accepted ? typed : QStringLiteral("old.jpg"));
    }

    void nameQueryCutsALongName()
    {
        whenModal([](TInputForm* dlg) {
            QTest::keyClicks(dlg->edit(), QString(300, u'x'));
            QCOMPARE(dlg->edit()->text().size(), 255);
            QTest::keyClick(dlg->edit(), Qt::Key_Return);
        });
        QString name = QStringLiteral("old.jpg");
        QVERIFY(NameQuery(nullptr, "Rename file", "Enter new name for:", name));
        QCOMPARE(name, QString(255, u'x'));
    }

    // Cancel, Esc and the close button ask once; the window stays until the work has stopped.
    void progressCancelAsksOnceAndStays()
    {
        TProgressForm form(nullptr, QStringLiteral("Copying"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy spy(&form, &TProgressForm::CancelRequested);
        form.setProgress(512, 1024);
        QCOMPARE(form.bar()->value(), 500);
        QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
        QTest::keyClick(&form, Qt::Key_Escape);
        form.close();
        QCOMPARE(spy.count(), 1);
        QVERIFY(form.cancelRequested());
        QVERIFY(form.isVisible());
        QVERIFY(!form.cancelButton()->isEnabled());
    }
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
