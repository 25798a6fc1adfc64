// The full-screen window on the offscreen platform: keys, stepping, slide show, exit and drag,
// and its reads on a worker: keys answered while one waits, a newer step taking over.
#include "fullscreen/FullScreen.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fullscreen;

class TestFullScreenForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void downOnLastEntryDoesNothing();
    void spaceWithoutSlideShowDoesNothing();
    void oneEntryRandomShowAlwaysShowsIt();
    void zeroIntervalKeepsTheTimerStill_data();
    void zeroIntervalKeepsTheTimerStill();
    void iconLibraryEntryShowsNothing();
    void escapeWithAndWithoutExit_data();
    void escapeWithAndWithoutExit();
    void menuEnablesStepsByPosition();
    void ctrlKeysSwitchModes();
    void mainPictureCarriesOver();
    void dragScrollsAgainstTheMouse();
    void keysAnsweredWhileAReadWaits();
    void closingDuringAReadShowsNothing();

private:
    FullScreenIn in(int index) const;
    QTemporaryDir dir_;
    QStringList files_{"a.png", "b.png", "c.png"};
};

void TestFullScreenForm::initTestCase()
{
    QVERIFY(dir_.isValid());
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < files_.size(); ++i) {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(colors[i]);
        QVERIFY(img.save(dir_.filePath(files_[i])));
    }
    QFile exe(dir_.filePath("tool.exe"));
    QVERIFY(exe.open(QIODevice::WriteOnly));
    exe.write("MZ not really a program");
}

FullScreenIn TestFullScreenForm::in(int index) const
{
    FullScreenIn in;
    in.folder = dir_.path();
    in.files = files_;
    in.mask = "*.*";
    in.index = index;
    return in;
}

void TestFullScreenForm::downOnLastEntryDoesNothing()
{
    TFullScreenForm form;
    SetUpFullScreen(form, in(2));
    form.ShowCurrent();
    QTRY_VERIFY(!form.Loading());
    QVERIFY(!form.ImgPanel()->Picture().empty());
    QTest::keyClick(&form, Qt::Key_Down);
    QCOMPARE(form.List().index(), 2);
    QVERIFY(!form.Loading());
    QTest::keyClick(&form, Qt::Key_Up);
    QCOMPARE(form.List().index(), 1);
    QTRY_VERIFY(!form.Loading());
    QCOMPARE(form.Info().FileName, dir_.filePath("b.png"));
    form.List().setIndex(0);
    QTest::keyClick(&form, Qt::Key_Up);
    QCOMPARE(form.List().index(), 0);
}

void TestFullScreenForm::spaceWithoutSlideShowDoesNothing()
{
    TFullScreenForm form;
    SetUpFullScreen(form, in(0));
    QTest::keyClick(&form, Qt::Key_Space);
    QVERIFY(!form.Paused());
    form.SetSlideShow(true);
    QVERIFY(form.SlideTimer().isActive());
    QTest::keyClick(&form, Qt::Key_Space);
    QVERIFY(form.Paused());
    const int before = form.List().index();
    form.SlideTimerTimer();
    QCOMPARE(form.List().index(), before); // paused: no step
    QTest::keyClick(&form, Qt::Key_Space);
    QVERIFY(!form.Paused());
}

void TestFullScreenForm::oneEntryRandomShowAlwaysShowsIt()
{
    TFullScreenForm form;
    FullScreenIn one = in(-1);
    one.files = {"b.png"};
    one.randomOrder = true;
    one.slideShow = true;
    SetUpFullScreen(form, one);
    for (double f : {0.0, 0.49, 0.51, 0.999}) {
        form.SetRandom([f] { return f; });
        form.SlideTimerTimer();
        QCOMPARE(form.List().index(), 0);
        QTRY_VERIFY(!form.Loading());
        QCOMPARE(form.Info().FileName, dir_.filePath("b.png"));
    }
    QVERIFY(form.SlideTimer().isActive());
}

void TestFullScreenForm::zeroIntervalKeepsTheTimerStill_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("running"); // the timer, with the slide show on
    QTest::newRow("3000 ms") << 3000 << true;
    QTest::newRow("0: never advances") << 0 << false;
    QTest::newRow("below 0: never advances") << -5 << false;
}

void TestFullScreenForm::zeroIntervalKeepsTheTimerStill()
{
    // With 0 the timer once fired as fast as pictures loaded; the main window never advances.
    QFETCH(int, interval);
    QFETCH(bool, running);
    TFullScreenForm form;
    FullScreenIn start = in(0);
    start.slideShow = true;
    start.slideInterval = interval;
    SetUpFullScreen(form, start);
    QVERIFY(form.SlideShow());
    QCOMPARE(form.SlideTimer().isActive(), running);
    form.SetSlideShow(false);
    form.SetSlideShow(true);
    QCOMPARE(form.SlideTimer().isActive(), running);
    form.SlideTimerTimer(); // a step left over from before does not start it either
    QTRY_VERIFY(!form.Loading());
    QCOMPARE(form.SlideTimer().isActive(), running);
    QCOMPARE(form.List().index(), 1);
    // A new interval takes effect at once, in both directions.
    form.SetSlideInterval(running ? 0 : 3000);
    QCOMPARE(form.SlideTimer().isActive(), !running);
}

void TestFullScreenForm::iconLibraryEntryShowsNothing()
{
    TFullScreenForm form;
    FullScreenIn withExe = in(0);
    withExe.files = {"a.png", "tool.exe"};
    SetUpFullScreen(form, withExe);
    form.ShowCurrent();
    QTRY_VERIFY(!form.Loading());
    QVERIFY(!form.ImgPanel()->Picture().empty());
    QTest::keyClick(&form, Qt::Key_Down);
    QCOMPARE(form.List().index(), 1);
    QVERIFY(form.ImgPanel()->Picture().empty());
}

void TestFullScreenForm::escapeWithAndWithoutExit_data()
{
    QTest::addColumn<bool>("exitAllowed");
    QTest::newRow("exit shown") << true;
    QTest::newRow("exit hidden") << false;
}

void TestFullScreenForm::escapeWithAndWithoutExit()
{
    QFETCH(bool, exitAllowed);
    TFullScreenForm form;
    FullScreenIn setup = in(1);
    setup.exitAllowed = exitAllowed;
    SetUpFullScreen(form, setup);
    form.show();
    QSignalSpy finished(&form, &QDialog::finished);
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    const FullScreenOut out = ResultOf(form);
    QCOMPARE(out.exitChosen, exitAllowed);
    QCOMPARE(out.index, 1);
    QCOMPARE(out.path, dir_.filePath("b.png"));
    QCOMPARE(out.folder, dir_.path() + "/");
}

void TestFullScreenForm::menuEnablesStepsByPosition()
{
    TFullScreenForm form;
    SetUpFullScreen(form, in(0));
    emit form.PopupMenu()->aboutToShow();
    const auto actions = form.PopupMenu()->actions();
    QVERIFY(actions.at(0)->isEnabled());  // &Next
    QVERIFY(!actions.at(1)->isEnabled()); // &Previous
    form.List().setIndex(2);
    emit form.PopupMenu()->aboutToShow();
    QVERIFY(!actions.at(0)->isEnabled());
    QVERIFY(actions.at(1)->isEnabled());
}

void TestFullScreenForm::ctrlKeysSwitchModes()
{
    TFullScreenForm form;
    SetUpFullScreen(form, in(0));
    form.resize(400, 300);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(form.ImgPanel()->Stretch());
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(form.ImgPanel()->Fit());
    QVERIFY(!form.ImgPanel()->AutoSize());
    QTest::keyClick(&form, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(form.ImgPanel()->Tile());
    const FullScreenOut out = ResultOf(form);
    QVERIFY(out.stretch && out.fit && out.tile);
}

void TestFullScreenForm::mainPictureCarriesOver()
{
    imaging::TCrImagePanel mainPanel;
    imaging::TImageFileInfo info;
    QVERIFY(imaging::OpenImageFile(mainPanel, dir_.filePath("c.png"), info));
    TFullScreenForm form;
    FullScreenIn setup = in(-1);
    setup.mainPanel = &mainPanel;
    SetUpFullScreen(form, setup);
    QCOMPARE(form.ImgPanel()->Picture().width(), 64);
    QVERIFY(form.Info().FileName.isEmpty()); // copied, not read again
    form.SlideTimerTimer();                  // in order from -1: the first entry
    QCOMPARE(form.List().index(), 0);
}

void TestFullScreenForm::dragScrollsAgainstTheMouse()
{
    QImage big(2000, 1500, QImage::Format_RGB32);
    big.fill(Qt::gray);
    QVERIFY(big.save(dir_.filePath("big.png")));
    TFullScreenForm form;
    FullScreenIn setup = in(0);
    setup.files = {"big.png"};
    SetUpFullScreen(form, setup);
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ShowCurrent();
    QTRY_VERIFY(!form.Loading());
    auto* panel = form.ImgPanel();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(panel, QPoint(150, 120));
    QTRY_COMPARE(panel->HorzScrollBar().Position(), 0); // clamped at the left edge
    QTest::mouseMove(panel, QPoint(250, 200));
    QTRY_COMPARE(panel->HorzScrollBar().Position(), 100);
    QCOMPARE(panel->VertScrollBar().Position(), 80);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(250, 200));
    QTest::mouseMove(panel, QPoint(300, 250));
    QCOMPARE(panel->HorzScrollBar().Position(), 100);
}

namespace {

// A list entry whose read waits until feed() gives it data: a FIFO that nobody writes to yet.
class WaitingFile {
public:
    // A plain picture of size in colour.
    WaitingFile(const QString& folder, const QString& name, QSize size, QColor colour)
        : path_(QDir(folder).filePath(name)), real_(path_ + ".data")
    {
        std::signal(SIGPIPE, SIG_IGN); // the reader may close it before all is written
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        QBuffer buffer(&data_);
        ok_ = buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG") && picture.save(real_, "PNG") &&
              mkfifo(QFile::encodeName(path_).constData(), 0600) == 0;
    }
    ~WaitingFile() { QFile::remove(path_); }
    bool ok() const { return ok_; }
    // The waiting open gets the data through the FIFO; the reads that follow (the probe, the
    // reader) find the real file under the FIFO's name.
    bool feed()
    {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY); // a reader waits
        if (fd < 0)
            return false;
        const bool moved = std::rename(QFile::encodeName(real_).constData(), QFile::encodeName(path_).constData()) == 0;
        const ssize_t wrote = ::write(fd, data_.constData(), size_t(data_.size()));
        Q_UNUSED(wrote); // the probe may close it after the signature
        ::close(fd);
        return moved;
    }

private:
    QString path_, real_;
    QByteArray data_;
    bool ok_ = false;
};

} // namespace

void TestFullScreenForm::keysAnsweredWhileAReadWaits()
{
    // A slide step onto a file whose read waits: the window takes keys meanwhile, the slide
    // timer waits for the picture, and a step made meanwhile is the one shown, the older read
    // dropped when it ends.
    QTemporaryDir folder;
    WaitingFile slow(folder.path(), "slow.png", {120, 80}, Qt::darkGreen);
    QVERIFY(slow.ok());
    QVERIFY(QFile::copy(dir_.filePath("b.png"), folder.filePath("next.png")));
    TFullScreenForm form;
    FullScreenIn setup = in(-1);
    setup.folder = folder.path();
    setup.files = {"slow.png", "next.png"};
    setup.slideShow = true;
    SetUpFullScreen(form, setup);
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy shown(&form, &TFullScreenForm::PictureShown);

    form.SlideTimerTimer();
    QCOMPARE(form.List().index(), 0);
    QVERIFY(form.Loading());
    QVERIFY(!form.SlideTimer().isActive()); // the interval starts once the picture is in
    QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(form.ImgPanel()->Stretch());
    QTest::keyClick(&form, Qt::Key_Space);
    QVERIFY(form.Paused());
    QTest::keyClick(&form, Qt::Key_Space);
    QTest::keyClick(&form, Qt::Key_Down); // a newer step, while the first read still waits
    QCOMPARE(form.List().index(), 1);
    QTest::qWait(200);
    QVERIFY(shown.isEmpty());
    QVERIFY(form.Loading());

    QVERIFY(slow.feed());
    QVERIFY(shown.wait(10000));
    QTest::qWait(100); // nothing more follows
    QCOMPARE(shown.size(), 1);
    QVERIFY(!form.Loading());
    QCOMPARE(form.Info().FileName, folder.filePath("next.png"));
    QCOMPARE(form.ImgPanel()->Picture().width(), 64); // b.png's, not the waiting file's 120
    QVERIFY(form.SlideTimer().isActive());
    QCOMPARE(ResultOf(form).path, folder.filePath("next.png"));
}

void TestFullScreenForm::closingDuringAReadShowsNothing()
{
    // The window may close while a read waits: it ends on the file asked for, and the read's
    // end, after the window is gone, reaches nothing of it (a crash under ASan otherwise).
    QTemporaryDir folder;
    WaitingFile slow(folder.path(), "slow.png", {32, 32}, Qt::red);
    QVERIFY(slow.ok());
    std::thread feeder;
    {
        TFullScreenForm form;
        SetUpFullScreen(form, [&] {
            FullScreenIn setup = in(0);
            setup.folder = folder.path();
            setup.files = {"slow.png"};
            return setup;
        }());
        form.ShowCurrent();
        QVERIFY(form.Loading());
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(ResultOf(form).path, folder.filePath("slow.png"));
        // The destructor waits for the read, which ends once the data comes.
        feeder = std::thread([&slow] { slow.feed(); });
    }
    feeder.join();
    QTest::qWait(50); // a call left queued from the read would run here
}

QTEST_MAIN(TestFullScreenForm)
#include "tst_fullscreenform.moc"
