// The program's own message box and input dialog, driven by real keys and clicks.
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "widgets/MessageDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace widgets;

class TestDialogs : public QObject {
    Q_OBJECT

    // Runs f once the next modal dialog is up.
    template <class F> void whenModal(F f)
    {
        QTimer::singleShot(0, this, [f] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            f(QApplication::activeModalWidget());
        });
    }

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName("Zorvex");
        config::LoadDefaultMessages();
    }

    void titles_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("warning") << int(TMsgDlgType::mtWarning) << "Warning";
        QTest::newRow("error") << int(TMsgDlgType::mtError) << "Error";
        QTest::newRow("information") << int(TMsgDlgType::mtInformation) << "Information";
        QTest::newRow("confirmation") << int(TMsgDlgType::mtConfirmation) << "Confirm";
        QTest::newRow("custom") << int(TMsgDlgType::mtCustom) << "Zorvex";
    }
    void titles()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        TMessageForm box(nullptr, "Folder not found!", TMsgDlgType(type), mbOK);
        QCOMPARE(box.windowTitle(), title);
        QCOMPARE(box.message(), QString("Folder not found!"));
    }

    void buttonsInOrderWithTheirCaptions()
    {
        TMessageForm box(nullptr, "?", TMsgDlgType::mtConfirmation, ~0u);
        const QStringList expected = {"Yes",    "No",  "OK",        "Cancel",     "Abort", "Retry",
                                      "Ignore", "All", "No to all", "Yes to all", "Help"};
        QStringList shown;
        box.show();
        QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : buttons)
            shown.append(b->text());
        QCOMPARE(shown, expected);
    }

    // Enter presses the default button, Escape answers as the cancel button.
    void defaultAndCancel_data()
    {
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<int>("onEnter");
        QTest::addColumn<int>("onEscape");
        QTest::newRow("OK") << unsigned(mbOK) << int(mrOk) << int(mrOk);
        QTest::newRow("OK Cancel") << unsigned(mbOKCancel) << int(mrOk) << int(mrCancel);
        QTest::newRow("Yes No") << unsigned(mbYes | mbNo) << int(mrYes) << int(mrNo);
        QTest::newRow("Yes No Cancel") << unsigned(mbYesNoCancel) << int(mrYes) << int(mrCancel);
        QTest::newRow("Abort Retry Ignore") << unsigned(mbAbort | mbRetry | mbIgnore) << int(mrRetry) << int(mrCancel);
    }
    void defaultAndCancel()
    {
        QFETCH(unsigned, buttons);
        QFETCH(int, onEnter);
        QFETCH(int, onEscape);
        for (const auto& [key, result] : {std::pair{Qt::Key_Return, onEnter}, std::pair{Qt::Key_Escape, onEscape}}) {
            whenModal([key = key](QWidget* w) { QTest::keyClick(w, key); });
            QCOMPARE(MessageDlg(nullptr, "text", TMsgDlgType::mtWarning, buttons), result);
        }
    }

    void clickAnswers()
    {
        whenModal([](QWidget* w) {
            auto* box = qobject_cast<TMessageForm*>(w);
            QVERIFY(box);
            QTest::mouseClick(box->button(mbNoToAll), Qt::LeftButton);
        });
        QCOMPARE(MessageDlg(nullptr, "Overwrite?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbNoToAll),
                 int(mrNoToAll));
    }

    void inputQuery()
    {
        whenModal([](QWidget* w) {
            auto* dlg = qobject_cast<TInputForm*>(w);
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("Rename file"));
            QStringList captions;
            for (auto* b : dlg->findChildren<QPushButton*>())
                captions.append(b->text());
            captions.sort();
            QCOMPARE(captions, QStringList({"Cancel", "OK"}));
            QCOMPARE(dlg->edit()->selectedText(), QString("old.jpg"));
            QTest::keyClicks(dlg->edit(), "new.png");
            QTest::keyClick(dlg->edit(), Qt::Key_Return);
        });
        QString value = "old.jpg";
        QVERIFY(InputQuery(nullptr, "Rename file", "Enter new name for:", value));
        QCOMPARE(value, QString("new.png"));

        whenModal([](QWidget* w) {
            QTest::keyClicks(w->focusWidget(), "x");
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QVERIFY(!InputQuery(nullptr, "Rename file", "Enter new name for:", value));
        QCOMPARE(value, QString("new.png")); // a cancelled edit leaves the value alone
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
