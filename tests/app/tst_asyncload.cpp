// The window's loads on a worker, in the real window: a newer request cancels the running read
// and is the only one shown, the window answers keys and the mouse while a read waits, a long
// load shows its progress bar, and a cancelled EPS render leaves neither Ghostscript nor files.
#include "Fixture.h"
#include "WaitingFile.h"
#include "app/FastOpen.h"
#include "app/MenuTable.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "fullscreen/FullScreen.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/CrPanel.h"

#include <QAbstractItemView>
#include <QToolButton>
#include <QBuffer>
#include <QClipboard>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using app::TLoadOutcome;
using app::TMainForm;
using platform::Setting;

Q_DECLARE_METATYPE(std::shared_ptr<app::TLoadOutcome>)

namespace {

// The Ghostscript processes this test started (children of ours that still exist).
int ghostscriptChildren()
{
    int count = 0;
    const QString self = QString::number(getpid());
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile stat(it.next() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (line.contains(QLatin1String("(gs)")) && rest.size() > 1 && rest.at(1) == self && rest.at(0) != "Z")
            ++count;
    }
    return count;
}

// A PNG that takes its reader a while: a pattern that does not compress to nothing. Plain
// (colour given) for a small one that reads at once.
bool writePicture(const QString& path, int w, int h, QColor plain = {})
{
    QImage img(w, h, QImage::Format_RGB32);
    if (plain.isValid())
        img.fill(plain);
    else
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb(x * 7, y * 13, (x ^ y) & 255));
    return QDir().mkpath(QFileInfo(path).path()) && img.save(path);
}

} // namespace

class TestAsyncLoad : public QObject {
    Q_OBJECT
    QTemporaryDir pics_;
    QString bigPng_; // written once: a pattern that the view decodes reduced

    // A copy of the big picture, named for the running case.
    QString bigCopy(const QString& name)
    {
        if (bigPng_.isEmpty()) {
            bigPng_ = pics_.filePath("big-source.png");
            if (!writePicture(bigPng_, 4000, 3000))
                return {};
        }
        const QString path = pics_.filePath(name);
        return QFile::copy(bigPng_, path) ? path : QString();
    }

    // A window over a folder with a small picture (small), showing a copy of the big one (big)
    // decoded reduced. The copy is outside that folder, so that nothing but the window's reads
    // open it. Null when something failed.
    std::unique_ptr<TMainForm> showBig(const QString& name, QString& big, QString& small)
    {
        const QString folder = pics_.filePath(name);
        small = QDir(folder).filePath("small.png");
        big = bigCopy(name + ".png");
        if (!writePicture(small, 40, 30, Qt::blue) || big.isEmpty())
            return {};
        auto form = make(folder);
        form->RequestImage(big);
        const imaging::BitmapGraphic* bmp = nullptr;
        if (!WaitForPictures(*form) || !(bmp = form->imgPanel()->Picture().bitmap()) || !bmp->reduced())
            return {};
        return form;
    }

    std::unique_ptr<TMainForm> make(const QString& folder)
    {
        return MakeMainForm({folder, "/ds"}, "[Image]\nAutoSizeImage=1\n");
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<std::shared_ptr<app::TLoadOutcome>>();
        config::LoadDefaultMessages();
        std::signal(SIGPIPE, SIG_IGN); // the FIFO's reader may close it before all is written
    }

    // Six steps through big files in a row: the first read stops where it was, the four in
    // between never start, and only the last is shown.
    void staleLoadsAreCancelledAndNeverShown()
    {
        const QString folder = pics_.filePath("big");
        QVERIFY(writePicture(QDir(folder).filePath("p0.png"), 6000, 4000));
        for (int i = 1; i < 6; ++i)
            QVERIFY(
                QFile::copy(QDir(folder).filePath("p0.png"), QDir(folder).filePath(QStringLiteral("p%1.png").arg(i))));
        auto form = make(folder);
        QSignalSpy shown(form.get(), &TMainForm::ImageShown);
        QSignalSpy finished(form.get(), &TMainForm::LoadEnded);
        QAbstractItemView* view = form->fileList()->currentView();
        form->fileList()->SelectItem(0);
        // The first read is under way before the next steps come.
        QTRY_VERIFY(form->pictureLoader()->progress().second > 0);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(form->fileList()->ItemIndex(), 5);
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), QDir(folder).filePath("p5.png"));
        QVERIFY(shown.at(0).at(1).toBool());
        QCOMPARE(form->fileInfo().FileName, QDir(folder).filePath("p5.png"));
        QCOMPARE(form->statusPanels()->text(0), QStringLiteral("p5.png"));

        QCOMPARE(finished.size(), 6);
        int decodes = 0;
        for (const QList<QVariant>& args : finished) {
            const auto outcome = args.at(1).value<std::shared_ptr<TLoadOutcome>>();
            const QString name = QFileInfo(outcome->job.path).fileName();
            if (outcome->rowsTotal > 0)
                ++decodes;
            if (name == "p0.png") {
                QVERIFY(outcome->cancelled);
                QVERIFY2(outcome->rowsDone < outcome->rowsTotal, qPrintable(QString::number(outcome->rowsDone)));
            } else if (name != "p5.png") {
                QVERIFY(outcome->cancelled);
                QCOMPARE(outcome->rowsTotal, 0); // replaced while waiting: never read
            } else {
                QVERIFY(!outcome->cancelled);
            }
        }
        QCOMPARE(decodes, 2);
    }

    // A step onto the file whose decode ahead still runs returns at once; the worker waits for
    // that decode and shows it, instead of the window waiting or decoding the file again.
    void runningDecodeAheadIsAwaitedOnTheWorker()
    {
        const QString folder = pics_.filePath("ahead");
        QVERIFY(writePicture(QDir(folder).filePath("a.png"), 40, 30, Qt::blue));
        QVERIFY(writePicture(QDir(folder).filePath("b.png"), 8000, 6000));
        const QString b = QDir(folder).filePath("b.png");
        auto form = make(folder);
        form->fileList()->SelectItem(0);
        QVERIFY(WaitForPictures(*form));
        QVERIFY(form->DecodeAheadHolds(b));
        if (form->DecodeAheadDone(b))
            QSKIP("the decode ahead finished before the step");
        QSignalSpy finished(form.get(), &TMainForm::LoadEnded);
        form->NextFile();
        QVERIFY(form->loadPending());
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(finished.size(), 1);
        const auto outcome = finished.at(0).at(1).value<std::shared_ptr<TLoadOutcome>>();
        QVERIFY(outcome->job.ahead.valid()); // the worker took the running decode
        QVERIFY(outcome->decoded);
        QCOMPARE(form->fileInfo().FileName, b);
        QCOMPARE(form->imgPanel()->Picture().width(), 8000);
    }

    // A read that waits (a FIFO nobody writes to yet): the window takes a click and a key, shows
    // the progress bar, and shows the picture once the data comes; full screen asked for
    // meanwhile comes once, with that picture.
    void windowAnswersWhileAReadWaits()
    {
        const QString folder = pics_.filePath("list");
        QVERIFY(writePicture(QDir(folder).filePath("small.png"), 40, 30, Qt::blue));
        // Outside the listed folder, so that nothing but the load opens it.
        const QString fifo = pics_.filePath("slow.png");
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QByteArray data;
        {
            QImage picture(120, 80, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            QBuffer buffer(&data);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(picture.save(&buffer, "PNG"));
        }
        const QString real = pics_.filePath("slow-data.png");
        QFile realFile(real);
        QVERIFY(realFile.open(QIODevice::WriteOnly));
        realFile.write(data);
        realFile.close();

        auto form = make(folder);
        QSignalSpy shown(form.get(), &TMainForm::ImageShown);
        form->RequestImage(fifo);
        QVERIFY(form->loadPending());
        // Full screen asked for meanwhile (twice) waits for the picture, the window answering.
        int fullScreens = 0;
        int fullScreenWidth = 0;
        const auto whenFullScreen = [&](fullscreen::TFullScreenForm& fs) {
            ++fullScreens;
            fullScreenWidth = fs.ImgPanel()->Picture().width();
            QTest::keyClick(&fs, Qt::Key_Escape);
        };
        WhenShown<fullscreen::TFullScreenForm>(this, whenFullScreen);
        form->menus().action(app::MenuId::FullScreenItem)->trigger();
        form->menus().action(app::MenuId::FullScreenItem)->trigger();
        const bool tile = form->flag(Setting::TileImage);
        QTest::mouseClick(form->toolbar()->button(app::ToolId::TileBtn), Qt::LeftButton);
        QCOMPARE(form->flag(Setting::TileImage), !tile);
        QVERIFY(!form->toolbar()->isHidden());
        QTest::keyClick(form->fileList()->currentView(), Qt::Key_F4); // hides the bars
        QVERIFY(form->toolbar()->isHidden());
        QTest::keyClick(form->fileList()->currentView(), Qt::Key_F3); // and shows them
        QVERIFY(!form->toolbar()->isHidden());
        QProgressBar* bar = form->statusPanels()->progressBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(form->loadPending());
        QVERIFY(shown.isEmpty());

        // The data comes: the waiting first open gets it through the FIFO, and the picture's
        // file takes the FIFO's name for the reads that follow (the probe, the reader).
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY); // a reader waits
        QVERIFY(fd >= 0);
        QVERIFY(std::rename(QFile::encodeName(real).constData(), QFile::encodeName(fifo).constData()) == 0);
        const ssize_t wrote = ::write(fd, data.constData(), size_t(data.size()));
        Q_UNUSED(wrote); // the probe may close it after the signature
        ::close(fd);
        QVERIFY(shown.wait(10000));

        QVERIFY(shown.at(0).at(1).toBool());
        QCOMPARE(form->fileInfo().FileName, fifo);
        QCOMPARE(form->imgPanel()->Picture().width(), 120);
        QCOMPARE(form->statusPanels()->text(1), QStringLiteral("120x80, True color"));
        QVERIFY(!bar->isVisible());
        QTRY_COMPARE(fullScreenWidth, 120);
        QCOMPARE(fullScreens, 1);
        // Nothing to wait for now: it comes at once, and as often as asked.
        WhenShown<fullscreen::TFullScreenForm>(this, whenFullScreen);
        form->menus().action(app::MenuId::FullScreenItem)->trigger();
        QCOMPARE(fullScreens, 2);
    }

    // Full screen entered while the picture asked for still loads starts from that picture, not
    // from the one on screen before.
    void fullScreenStartsFromThePictureAskedFor()
    {
        const QString folder = pics_.filePath("fs");
        QVERIFY(writePicture(QDir(folder).filePath("a.png"), 40, 30, Qt::blue));
        QVERIFY(writePicture(QDir(folder).filePath("b.png"), 3000, 2000));
        auto form = make(folder);
        form->fileList()->SelectItem(0);
        QVERIFY(WaitForPictures(*form));
        form->fileList()->SelectItem(1);
        QVERIFY(form->loadPending());
        int fullScreenWidth = 0;
        WhenShown<fullscreen::TFullScreenForm>(this, [&](fullscreen::TFullScreenForm& fs) {
            fullScreenWidth = fs.ImgPanel()->Picture().width();
            QTest::keyClick(&fs, Qt::Key_Escape);
        });
        form->menus().action(app::MenuId::FullScreenItem)->trigger();
        QTRY_COMPARE(fullScreenWidth, 3000);
        QCOMPARE(form->imgPanel()->Picture().width(), 3000);
    }

    // A turn reads the full pixels while the window goes on; a picture that arrives meanwhile
    // (here asked for by a timer, as a slide show would) is not the one the user turned.
    void aPictureShownDuringATurnsReadIsLeftAsItIs()
    {
        const QString folder = pics_.filePath("turn");
        QVERIFY(writePicture(QDir(folder).filePath("big.png"), 4000, 3000));
        QVERIFY(writePicture(QDir(folder).filePath("small.png"), 40, 30, Qt::blue));
        auto form = make(folder);
        form->fileList()->SelectItem(0);
        QVERIFY(WaitForPictures(*form));
        const imaging::BitmapGraphic* bmp = form->imgPanel()->Picture().bitmap();
        QVERIFY(bmp && bmp->reduced());
        QTimer::singleShot(0, form.get(), [&] { form->RequestImage(QDir(folder).filePath("small.png")); });
        form->menus().action(app::MenuId::Rotate90Item)->trigger();
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(QFileInfo(form->fileInfo().FileName).fileName(), QStringLiteral("small.png"));
        QCOMPARE(form->imgPanel()->Picture().width(), 40);
        QCOMPARE(form->imgPanel()->Picture().height(), 30);
    }

    // The full pixels of a reduced picture are read while the window answers keys, with the
    // progress bar of a load; the command acts on them once they are in, each press once. A load
    // that comes meanwhile cancels the read: nothing is turned or copied.
    void fullReadLetsTheWindowAnswer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("loadMeanwhile");
        QTest::newRow("turn") << "Rotate90Item" << 1 << false;
        QTest::newRow("turn-twice") << "Rotate90Item" << 2 << false;
        QTest::newRow("copy") << "CopyItem" << 1 << false;
        QTest::newRow("turn-then-load") << "Rotate90Item" << 1 << true;
        QTest::newRow("copy-then-load") << "CopyItem" << 1 << true;
    }
    void fullReadLetsTheWindowAnswer()
    {
        QFETCH(QString, command);
        QFETCH(int, times);
        QFETCH(bool, loadMeanwhile);
        QString big, small;
        auto form = showBig(QStringLiteral("fullread-%1").arg(QTest::currentDataTag()), big, small);
        QVERIFY(form);
        const QImage direct = QImage(big).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!direct.isNull());
        QGuiApplication::clipboard()->clear();

        TWaitingFile waiting(big);
        QVERIFY(waiting.ok());
        const auto item = std::find_if(app::MenuItems().begin(), app::MenuItems().end(),
                                       [&](const app::MenuItemSpec& i) { return command == i.name; });
        QVERIFY(item != app::MenuItems().end());
        for (int i = 0; i < times; ++i)
            form->menus().action(item->id)->trigger();
        QVERIFY(form->fullPixels()->Reading());
        QAbstractItemView* view = form->fileList()->currentView();
        QTest::keyClick(view, Qt::Key_F4); // hides the bars
        QVERIFY(form->toolbar()->isHidden());
        QTest::keyClick(view, Qt::Key_F3);
        QVERIFY(!form->toolbar()->isHidden());
        QProgressBar* bar = form->statusPanels()->progressBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(form->fullPixels()->Reading());
        if (loadMeanwhile)
            form->RequestImage(small);
        waiting.release();
        QVERIFY(WaitForPictures(*form));
        QVERIFY(!bar->isVisible());

        const imaging::BitmapGraphic* bmp = form->imgPanel()->Picture().bitmap();
        QVERIFY(bmp);
        if (loadMeanwhile) {
            QCOMPARE(form->fileInfo().FileName, small);
            QCOMPARE(bmp->image().size(), QSize(40, 30));
            QVERIFY(QGuiApplication::clipboard()->image().isNull());
            return;
        }
        QCOMPARE(form->fileInfo().FileName, big);
        QVERIFY(!bmp->reduced());
        const QImage shown = bmp->image().convertToFormat(QImage::Format_RGB32);
        if (command == "CopyItem") {
            QCOMPARE(shown, direct);
            QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), direct);
        } else {
            QCOMPARE(shown, direct.transformed(QTransform().rotate(90 * times)));
            QCOMPARE(form->statusPanels()->text(1).left(9),
                     times == 1 ? QStringLiteral("3000x4000") : QStringLiteral("4000x3000"));
        }
    }

    // A file gone since its reduced picture was shown: the turn leaves the picture as it is and
    // says why, and asking again does not read in vain once more.
    void fullReadOfAVanishedFile()
    {
        QString big, small;
        auto form = showBig("gone", big, small);
        QVERIFY(form);
        QVERIFY(QFile::remove(big));
        QAction* turn = form->menus().action(app::MenuId::Rotate90Item);
        turn->trigger();
        QVERIFY(form->fullPixels()->Reading());
        QVERIFY(WaitForPictures(*form));
        turn->trigger();
        QVERIFY(!form->fullPixels()->Reading());
        const imaging::PictureHolder& picture = form->imgPanel()->Picture();
        QVERIFY(picture.bitmap()->reduced());
        QCOMPARE(QSize(picture.width(), picture.height()), QSize(4000, 3000));
        QCOMPARE(form->statusPanels()->text(0), QStringLiteral("Cannot read gone.png again at full size"));
        // Nor is a copy made of the reduced pixels, which would pass for the picture.
        QGuiApplication::clipboard()->clear();
        form->menus().action(app::MenuId::CopyItem)->trigger();
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
    }

    // Closing the window while a full read runs stops it; nothing acts on a window that is gone.
    void closingDuringAFullReadIsClean()
    {
        QString big, small;
        auto form = showBig("close", big, small);
        QVERIFY(form);
        QGuiApplication::clipboard()->clear();
        form->menus().action(app::MenuId::CopyItem)->trigger();
        QTRY_VERIFY(form->pictureLoader()->progress().second > 0); // the reader is under way
        form.reset();
        QCoreApplication::processEvents();
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The busy cursor while a file above 30000 bytes loads, none at exactly 30000; gone after.
    // The same for the full pixels that a copy of a reduced picture waits for.
    void busyCursorBySize_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("fullRead");
        QTest::addColumn<bool>("busy");
        QTest::newRow("load 30000") << 30000 << false << false;
        QTest::newRow("load 30001") << 30001 << false << true;
        QTest::newRow("full read 30000") << 30000 << true << false;
        QTest::newRow("full read 30001") << 30001 << true << true;
    }
    void busyCursorBySize()
    {
        QFETCH(int, bytes);
        QFETCH(bool, fullRead);
        QFETCH(bool, busy);
        const QString folder = pics_.filePath(QStringLiteral("cursor%1-%2").arg(bytes).arg(fullRead));
        const QString path = QDir(folder).filePath("padded.png");
        // Plain, so that even a picture that the view reduces stays below 30000 bytes.
        const QSize size = fullRead ? QSize(2400, 1800) : QSize(40, 30);
        QVERIFY(writePicture(path, size.width(), size.height(), Qt::yellow));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.size() < bytes);
        file.write(QByteArray(bytes - int(file.size()), '\0')); // after the end chunk: ignored
        file.close();
        QCOMPARE(QFileInfo(path).size(), qint64(bytes));
        auto form = make(folder);
        form->RequestImage(path);
        if (fullRead) {
            QVERIFY(WaitForPictures(*form));
            QVERIFY(form->imgPanel()->Picture().bitmap()->reduced());
            form->menus().action(app::MenuId::CopyItem)->trigger();
            QVERIFY(form->fullPixels()->Reading());
        } else {
            QVERIFY(form->loadPending());
        }
        const QCursor* cursor = QApplication::overrideCursor();
        QCOMPARE(cursor && cursor->shape() == Qt::WaitCursor, busy);
        QVERIFY(WaitForPictures(*form));
        QVERIFY(!form->fileInfo().IsEmpty());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        if (fullRead)
            QCOMPARE(QGuiApplication::clipboard()->image().size(), size);
    }

    // Stepping away from an EPS that Ghostscript renders for ever ends Ghostscript at once and
    // removes its folder; the next file shows long before the render's time limit.
    void cancelledEpsRenderLeavesNothing()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
            QSKIP("Ghostscript is not installed");
        const QString folder = pics_.filePath("eps");
        QVERIFY(QDir().mkpath(folder));
        QFile eps(QDir(folder).filePath("a-slow.eps"));
        QVERIFY(eps.open(QIODevice::WriteOnly));
        eps.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\n{} loop\n");
        eps.close();
        QVERIFY(writePicture(QDir(folder).filePath("b.png"), 40, 30, Qt::red));
        auto form = make(folder);
        QTemporaryDir temp;
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        form->RequestImage(eps.fileName());
        QTRY_VERIFY(ghostscriptChildren() > 0);
        QElapsedTimer clock;
        clock.start();
        form->RequestImage(QDir(folder).filePath("b.png"));
        QVERIFY(WaitForPictures(*form));
        const qint64 took = clock.elapsed();
        qputenv("TMPDIR", savedTemp);
        QCOMPARE(form->fileInfo().FileName, QDir(folder).filePath("b.png"));
        QVERIFY2(took < 5000, qPrintable(QString::number(took))); // the limit is 20 s
        QCOMPARE(ghostscriptChildren(), 0);
        const QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
    }
};

QTEST_MAIN(TestAsyncLoad)
#include "tst_asyncload.moc"
