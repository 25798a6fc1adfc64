// TFileOperation and the folder picker on real files: names taken whole, the progress window and
// its Cancel, the questions it asks and the errors it shows.
#include "browser/BrowseDr.h"
#include "browser/FileOp.h"
#include "tests/platform/Files.h"
#include "widgets/MessageDlg.h"
#include "widgets/ProgressDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <future>

using namespace browser;
using widgets::TMessageForm;

namespace {

// Runs f on the first modal window of type T once it is there (from the event loop of whoever
// waits for that window).
template <class T, class F> void whenModal(QObject* context, F f)
{
    auto* timer = new QTimer(context);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, context, [timer, f] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(w);
        }
    });
    timer->start();
}

QStringList names(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

} // namespace

class TestFileOp : public QObject {
    Q_OBJECT
    QTemporaryDir data_;

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Zorvex"));
        widgets::SetDialogTexts(
            {"OK", "Cancel", "Warning", "Error", "Information", "Confirm", "&Yes", "&No", "OK", "Cancel"});
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    }

    void codesAreTheShells()
    {
        QCOMPARE(FileOpFunction(TFileOp::foCopy), 2);
        QCOMPARE(FileOpFunction(TFileOp::foDelete), 3);
        QCOMPARE(FileOpFunction(TFileOp::foMove), 1);
        QCOMPARE(FileOpFunction(TFileOp::foRename), 4);
        QCOMPARE(unsigned(fofAllowUndo | fofRenameOnCollision | fofSilent), 0x4cu);
    }

    // "a;b.jpg" is one name: deleting or copying it never touches "a" or "b.jpg".
    void aSemicolonIsPartOfTheName_data()
    {
        QTest::addColumn<int>("op");
        QTest::newRow("delete to the Trash") << int(TFileOp::foDelete);
        QTest::newRow("copy") << int(TFileOp::foCopy);
        QTest::newRow("move") << int(TFileOp::foMove);
    }
    void aSemicolonIsPartOfTheName()
    {
        QFETCH(int, op);
        QTemporaryDir dir, to;
        for (const char* n : {"a", "b.jpg", "a;b.jpg"})
            QVERIFY(putFile(dir.filePath(QLatin1String(n)), n));
        QVERIFY(putFile(to.filePath(QStringLiteral("b.jpg")), "other"));
        TFileOperation fo(nullptr);
        fo.setOperation(TFileOp(op));
        fo.setFilesFrom({dir.filePath(QStringLiteral("a;b.jpg"))});
        fo.setFilesTo({to.filePath(QStringLiteral("a;b.jpg"))});
        QVERIFY(fo.Execute());
        QVERIFY(!fo.OperationAborted());
        const bool gone = op != int(TFileOp::foCopy);
        const QStringList left = gone ? QStringList{"a", "b.jpg"} : QStringList{"a", "a;b.jpg", "b.jpg"};
        QCOMPARE(names(dir.path()), left);
        if (op == int(TFileOp::foDelete))
            QCOMPARE(getFile(data_.filePath(QStringLiteral("Trash/files/a;b.jpg"))), QByteArray("a;b.jpg"));
        else
            QCOMPARE(names(to.path()), (QStringList{"a;b.jpg", "b.jpg"}));
    }

    // A long copy shows its window, which keeps painting while the worker is busy; Cancel stops
    // it, removes the half copy and leaves the source.
    void progressWindowCancels()
    {
        QTemporaryDir dir, to;
        const QString from = dir.filePath(QStringLiteral("big.tif"));
        const QByteArray bytes(40 << 20, 'z');
        QVERIFY(putFile(from, bytes));
        TFileOperation fo(nullptr);
        fo.setOperation(TFileOp::foCopy);
        fo.setProgressTitle(QStringLiteral("Copying"));
        fo.setProgressDelay(0);
        fo.setFilesFrom({from});
        fo.setFilesTo({to.path()});
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        fo.OnProgress = [released](std::int64_t, std::int64_t) { released.wait(); };
        bool painted = false, titled = false;
        whenModal<widgets::TProgressForm>(this, [&](widgets::TProgressForm* form) {
            titled = form->windowTitle() == QLatin1String("Copying");
            QTRY_VERIFY(form->isVisible());
            painted = !form->grab().isNull();
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
            release.set_value();
        });
        QVERIFY(fo.Execute());
        QVERIFY(fo.OperationAborted());
        QVERIFY(painted);
        QVERIFY(titled);
        QCOMPARE(names(to.path()), QStringList());
        QCOMPARE(getFile(from), bytes);
    }

    void errorIsShownWithTheReason()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("x.png"));
        QVERIFY(putFile(from, "x"));
        QString shown;
        whenModal<TMessageForm>(this, [&](TMessageForm* box) {
            shown = box->message();
            QTest::mouseClick(box->button(widgets::mbOK), Qt::LeftButton);
        });
        TFileOperation fo(nullptr);
        fo.setOperation(TFileOp::foMove);
        fo.setFilesFrom({from});
        fo.setFilesTo({dir.filePath(QStringLiteral("missing/x.png"))});
        QVERIFY(!fo.Execute());
        QVERIFY2(shown.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(shown));
        QCOMPARE(getFile(from), QByteArray("x"));
    }

    void collisionIsAsked_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("aborted");
        QTest::newRow("yes replaces") << int(widgets::mbYes) << QStringList{"cat.jpg"} << QByteArray("new") << false;
        QTest::newRow("no keeps both") << int(widgets::mbNo) << QStringList{"cat (2).jpg", "cat.jpg"}
                                       << QByteArray("old") << false;
        QTest::newRow("cancel") << int(widgets::mbCancel) << QStringList{"cat.jpg"} << QByteArray("old") << true;
    }
    void collisionIsAsked()
    {
        QFETCH(int, button);
        QFETCH(QStringList, after);
        QFETCH(QByteArray, target);
        QFETCH(bool, aborted);
        QTemporaryDir dir, to;
        QVERIFY(putFile(dir.filePath(QStringLiteral("cat.jpg")), "new"));
        QVERIFY(putFile(to.filePath(QStringLiteral("cat.jpg")), "old"));
        whenModal<TMessageForm>(this, [button](TMessageForm* box) {
            QTest::mouseClick(box->button(widgets::TMsgDlgBtn(button)), Qt::LeftButton);
        });
        TFileOperation fo(nullptr);
        fo.setOperation(TFileOp::foCopy);
        fo.setFilesFrom({dir.filePath(QStringLiteral("cat.jpg"))});
        fo.setFilesTo({to.filePath(QStringLiteral("cat.jpg"))});
        QVERIFY(fo.Execute());
        QCOMPARE(fo.OperationAborted(), aborted);
        QCOMPARE(names(to.path()), after);
        QCOMPARE(getFile(to.filePath(QStringLiteral("cat.jpg"))), target);
    }

    // Deleting for good is confirmed first; No leaves the file.
    void permanentDeleteIsConfirmed()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("keep.bmp"));
        QVERIFY(putFile(file, "x"));
        TFileOperation fo(nullptr);
        fo.setOperation(TFileOp::foDelete);
        fo.setFlags(0);
        fo.setFilesFrom({file});
        for (auto answer : {widgets::mbNo, widgets::mbYes}) {
            whenModal<TMessageForm>(
                this, [answer](TMessageForm* box) { QTest::mouseClick(box->button(answer), Qt::LeftButton); });
            QVERIFY(fo.Execute());
            QCOMPARE(fo.OperationAborted(), answer == widgets::mbNo);
            QCOMPARE(QFile::exists(file), answer == widgets::mbNo);
        }
        QVERIFY(!QFile::exists(data_.filePath(QStringLiteral("Trash/files/keep.bmp"))));
    }

    void pickFolderStartsAtTheLastOne()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("first/inner")));
        const QString first = root.filePath(QStringLiteral("first"));
        QString opened, title;
        whenModal<QFileDialog>(this, [&](QFileDialog* dlg) {
            opened = dlg->directory().absolutePath();
            title = dlg->windowTitle();
            dlg->selectFile(first + QStringLiteral("/inner"));
            QMetaObject::invokeMethod(dlg, "accept");
        });
        QCOMPARE(PickFolder(nullptr, QStringLiteral("Select a folder"), first), first + QStringLiteral("/inner"));
        QCOMPARE(opened, first);
        QCOMPARE(title, QStringLiteral("Select a folder"));

        whenModal<QFileDialog>(this, [](QFileDialog* dlg) { dlg->reject(); });
        QCOMPARE(PickFolder(nullptr, QStringLiteral("Select a folder"), first), QString());
    }
};

QTEST_MAIN(TestFileOp)
#include "tst_fileop.moc"
