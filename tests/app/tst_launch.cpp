// The launch: the command line's picture decodes before the window exists, with the request the
// window's own open makes, and the window shows it before it lists its folder.
#include "app/FastOpen.h"
#include "app/Launch.h"
#include "app/Main.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "browser/DriveSelector.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "imaging/CrPanel.h"
#include "imaging/Crde96.h"
#include "platform/FileNames.h"
#include "tests/platform/Files.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using app::TMainForm;

class TestLaunch : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString home_;

    platform::TSettingsLocation location() const
    {
        return platform::TSettingsLocation::Resolve(dir_->path(), QString());
    }
    QString ini() const { return dir_->filePath("Zorvex.ini"); }

    QString writeJpeg(const QString& folder, const QString& name, int w, int h)
    {
        QDir().mkpath(folder);
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(qRgb(40, 120, 200));
        const QString path = QDir(folder).filePath(name);
        [&] { QVERIFY(img.save(path, "JPEG", 90)); }();
        return path;
    }

    // 20,000 empty pictures and a real one that sorts into the middle; returns the real one.
    QString makeBigFolder(const QString& folder)
    {
        QDir().mkpath(folder);
        for (int i = 0; i < 20000; ++i)
            [&] { QVERIFY(putFile(folder + QString::asprintf("/f%05d.jpg", i), QByteArray())); }();
        return writeJpeg(folder, "f10000x.jpg", 1200, 900);
    }

private slots:
    void initTestCase()
    {
        home_ = QDir::currentPath();
        config::LoadDefaultMessages();
        QApplication::setApplicationName("Zorvex");
    }
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QDir::setCurrent(dir_->path());
    }
    void cleanup() { QDir::setCurrent(home_); }

    // Worked out before the window from the settings file, it must equal what the window asks
    // for, or the early decode is thrown away and the picture decoded a second time.
    void theEarlyRequestIsTheWindowsOwn_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("argument");
        QTest::newRow("defaults") << QByteArray() << "photo.jpg";
        QTest::newRow("relative path") << QByteArray() << "./sub/../photo.jpg";
        QTest::newRow("stretch") << QByteArray("[Image]\nStretchImage=1\nAutoSizeImage=0\n") << "photo.jpg";
        QTest::newRow("full size") << QByteArray("[Image]\nStretchImage=0\nAutoSizeImage=0\n") << "photo.jpg";
        QTest::newRow("tile") << QByteArray("[Image]\nAutoSizeImage=0\nTileImage=1\n") << "photo.jpg";
        QTest::newRow("tile and auto size") << QByteArray("[Image]\nAutoSizeImage=1\nTileImage=1\n") << "photo.jpg";
        QTest::newRow("own colour") << QByteArray("[Common]\nBkColor=255\n") << "photo.jpg";
        QTest::newRow("system colour") << QByteArray("[Common]\nBkColor=-2147483643\n") << "photo.jpg";
    }
    void theEarlyRequestIsTheWindowsOwn()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, argument);
        QDir(dir_->path()).mkdir("sub");
        const QString path = writeJpeg(dir_->path(), "photo.jpg", 400, 300);
        if (!settings.isEmpty())
            QVERIFY(putFile(ini(), settings));
        const QStringList args{"zorvex", argument, "/ds"};
        const auto early = app::LaunchDecodeRequest(location(), args);
        QVERIFY(early);
        TMainForm form(location(), args);
        QVERIFY(form.imgPanel()->Picture().bitmap());
        const app::TDecodeRequest own = app::DecodeRequestFor(*form.imgPanel(), path);
        QCOMPARE(early->path, own.path);
        QCOMPARE(early->fitWidth, own.fitWidth);
        QCOMPARE(early->fitHeight, own.fitHeight);
        QCOMPARE(QString::number(early->background, 16), QString::number(own.background, 16));
        QVERIFY(*early == own);
    }

    // Begun before the application from the X server's screen and a stand-in for the system
    // colours, the early decode goes to the window only when the window's own request would
    // give the same pixels; a guess that missed is replaced, never shown.
    void theEarlyGuessIsKeptOnlyWhenRight_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("rightScreen");
        QTest::addColumn<bool>("kept");
        const QByteArray systemColour("[Common]\nBkColor=-2147483633\n"); // the buttons' face
        QTest::newRow("right screen") << "photo.jpg" << QByteArray() << true << true;
        QTest::newRow("another screen") << "photo.jpg" << QByteArray() << false << false;
        QTest::newRow("full size, another screen")
            << "photo.jpg" << QByteArray("[Image]\nStretchImage=0\nAutoSizeImage=0\n") << false << false;
        // A JPEG has no transparency: the palette's colour, unknown early, makes no difference.
        QTest::newRow("jpeg, system colour") << "photo.jpg" << systemColour << true << true;
        QTest::newRow("transparent png, system colour") << "clear.png" << systemColour << true << false;
        QTest::newRow("transparent png, own colour")
            << "clear.png" << QByteArray("[Common]\nBkColor=255\n") << true << true;
        QTest::newRow("opaque png, system colour") << "opaque.png" << systemColour << true << true;
        // A transparent colour (tRNS) shows the background as an alpha channel does.
        QTest::newRow("png with a transparent colour, system colour") << "keyed.png" << systemColour << true << false;
    }
    void theEarlyGuessIsKeptOnlyWhenRight()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, settings);
        QFETCH(bool, rightScreen);
        QFETCH(bool, kept);
        writeJpeg(dir_->path(), "photo.jpg", 2400, 1800); // reduced for the offscreen screen
        QImage clear(64, 48, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QVERIFY(clear.save(dir_->filePath("clear.png")));
        QImage opaque(64, 48, QImage::Format_RGB888);
        opaque.fill(Qt::darkCyan);
        QVERIFY(opaque.save(dir_->filePath("opaque.png")));
        // A palette PNG whose first colour is transparent (Qt writes that as a tRNS chunk).
        QImage keyed(64, 48, QImage::Format_Indexed8);
        keyed.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 30, 30)});
        keyed.fill(0);
        QVERIFY(keyed.save(dir_->filePath("keyed.png")));
        QVERIFY(putFile(ini(), "[Image]\nAutoSizeImage=1\n" + settings));
        const QStringList args{"zorvex", file, "/ds"};
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize pixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();

        app::TEarlyDecode early(location(), args, rightScreen ? pixels : QSize(160, 120));
        QVERIFY(early.guess());
        const auto request = app::LaunchDecodeRequest(location(), args);
        QVERIFY(request);
        app::TDecodeAhead decode = early.Finish(request);
        QCOMPARE(early.kept(), kept);
        const std::optional<app::TDecoded> got = decode.take(*request);
        QVERIFY(got);
        const app::TDecoded own = app::DecodeNow(*request);
        QVERIFY(own.ok);
        QCOMPARE(QSize(got->bitmap.width, got->bitmap.height), QSize(own.bitmap.width, own.bitmap.height));
        QCOMPARE(got->bitmap.bits, own.bitmap.bits);
        QVERIFY(got->bitmap.pixels == own.bitmap.pixels);
    }

    // Begun in colours other than those the window shows pictures in (the profile of another
    // screen than Qt's, colour management set otherwise), the early decode is not kept.
    void anEarlyDecodeInOtherColoursIsNotKept()
    {
        writeJpeg(dir_->path(), "photo.jpg", 400, 300);
        const QStringList args{"zorvex", "photo.jpg", "/ds"};
        const QScreen* screen = QGuiApplication::primaryScreen();
        imaging::SetDisplayColours({false, nullptr}); // the setting says managed
        app::TEarlyDecode early(location(), args, (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize());
        const auto request = app::LaunchDecodeRequest(location(), args);
        QVERIFY(request);
        QVERIFY(imaging::DisplayColours().Managed);
        app::TDecodeAhead decode = early.Finish(request);
        QVERIFY(!early.kept());
        QVERIFY(decode.holds(*request));
    }

    // Without a file to decode nothing starts, and the window decodes for itself.
    void noEarlyDecodeForAFolder()
    {
        app::TEarlyDecode early(location(), {"zorvex", "."}, QSize(800, 600));
        QVERIFY(!early.guess());
        app::TDecodeAhead decode = early.Finish(std::nullopt);
        QVERIFY(!early.kept());
        QVERIFY(!decode.ready());
    }

    void noEarlyDecodeWithoutADecodableFile_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no argument") << QStringList{"zorvex"};
        QTest::newRow("a switch first") << QStringList{"zorvex", "/s", "photo.jpg"};
        QTest::newRow("a folder") << QStringList{"zorvex", "."};
        QTest::newRow("missing") << QStringList{"zorvex", "gone.jpg"};
        QTest::newRow("gif, read by its own player") << QStringList{"zorvex", "anim.gif"};
    }
    void noEarlyDecodeWithoutADecodableFile()
    {
        QFETCH(QStringList, args);
        writeJpeg(dir_->path(), "photo.jpg", 40, 30);
        QVERIFY(putFile(dir_->filePath("anim.gif"), "GIF89a"));
        QVERIFY(!app::LaunchDecodeRequest(location(), args));
    }

    // The picture first, then the list: the stored folder is never read, the picture's folder is
    // read after the first paint, and its row is selected without the picture opening again.
    void thePictureShowsBeforeItsFolderIsListed_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::newRow("absolute name") << false;
        // The folder list moves the current folder: a relative name must still find its row.
        QTest::newRow("relative name") << true;
    }
    void thePictureShowsBeforeItsFolderIsListed()
    {
        QFETCH(bool, relative);
        const QString folder = dir_->filePath("many");
        QDir().mkpath(folder);
        for (int i = 0; i < 200; ++i)
            QVERIFY(putFile(folder + QString::asprintf("/f%03d.jpg", i), QByteArray()));
        QDir(folder).mkdir("inner");
        const QString path = writeJpeg(folder, "f100x.jpg", 1200, 900);
        QDir(dir_->path()).mkdir("stored");
        writeJpeg(dir_->filePath("stored"), "other.jpg", 10, 10);
        QVERIFY(putFile(ini(), "[File]\nLastDir=" + dir_->filePath("stored").toUtf8() + "\n"));
        const QStringList args{"zorvex", relative ? QStringLiteral("many/f100x.jpg") : path, "/ds"};

        app::TLaunchStart launch;
        const auto request = app::LaunchDecodeRequest(location(), args);
        QVERIFY(request);
        launch.decode.request(*request);
        launch.listAfterFirstPaint = true;
        TMainForm form(location(), args, nullptr, std::move(launch));

        // Shown, and nothing listed yet.
        QCOMPARE(form.fileInfo().FileName, path);
        QVERIFY(form.imgPanel()->Picture().bitmap());
        QVERIFY(form.listReadDeferred());
        QCOMPARE(form.fileList()->ItemCount(), 0);
        QCOMPARE(form.Directory(), folder);
        QVERIFY(form.dirTree()->findItems("inner", Qt::MatchExactly).isEmpty()); // not scanned yet
        // Nor the toolbar's glyphs looked up in the icon theme.
        const auto glyphs = [&form] {
            int n = 0;
            for (const app::ToolButtonSpec& s : app::ToolButtons())
                if (QToolButton* b = form.toolbar()->button(s.id); b && !b->icon().isNull())
                    ++n;
            return n;
        };
        QCOMPARE(glyphs(), 0);

        QSignalSpy opened(&form, &TMainForm::ImageOpened);
        form.show();
        QTRY_VERIFY(!form.listReadDeferred());
        QCOMPARE(glyphs(), int(form.toolbar()->findChildren<QToolButton*>().size()));
        QCOMPARE(form.fileList()->ItemCount(), 201);
        QCOMPARE(form.fileList()->ItemIndex(), form.fileList()->FindItem("f100x.jpg"));
        QCOMPARE(form.fileList()->SelectedStoredName(), QString("f100x.jpg"));
        QCOMPARE(form.fileInfo().FileName, path);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(form.dirTree()->findItems("inner", Qt::MatchExactly).size(), 1);
        // Stepping goes on from the shown file.
        QVERIFY(form.DecodeAheadHolds(folder + "/f101.jpg"));
    }

    // A folder of 20,000 files arrives in batches after the picture: the window answers keys
    // meanwhile, the shown file's row is selected as soon as it is there, and nothing is opened
    // again; once complete, the selection, the status bar and the caption are those of the picture.
    void aBigFolderArrivesWhileTheWindowAnswers()
    {
        const QString folder = dir_->filePath("big");
        const QString path = makeBigFolder(folder);
        const QStringList args{"zorvex", path, "/ds"};
        app::TLaunchStart launch;
        launch.listAfterFirstPaint = true;
        TMainForm form(location(), args, nullptr, std::move(launch));
        const QStringList panels{form.statusPanels()->text(0), form.statusPanels()->text(1),
                                 form.statusPanels()->text(2), form.statusPanels()->text(3)};
        const QString caption = form.windowTitle();
        QCOMPARE(panels.at(0), QString("f10000x.jpg"));
        QVERIFY(panels.at(1).startsWith("1200x900"));

        browser::TqFileListModel* model = form.fileList()->model();
        QSignalSpy opened(&form, &TMainForm::ImageOpened);
        bool keyDuringRead = false, barsHidden = false, selectedOnArrival = false, arrivedBeforeShown = false;
        int arrivals = 0;
        connect(model, &browser::TqFileListModel::rowsArrived, this, [&] {
            const bool shownListed = model->RowOfStoredName("f10000x.jpg") >= 0;
            if (!shownListed)
                arrivedBeforeShown = true;
            if (shownListed && model->isReading() && !selectedOnArrival)
                selectedOnArrival = form.fileList()->SelectedStoredName() == "f10000x.jpg";
            if (arrivals++ == 0)
                QTimer::singleShot(0, this, [&] {
                    keyDuringRead = model->isReading();
                    QTest::keyClick(form.fileList()->currentView(), Qt::Key_F4); // hides the bars
                    barsHidden = form.statusPanels()->isHidden();
                });
        });
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(!form.listReadDeferred() && !model->isReading(), 20000);
        QVERIFY(arrivals > 1);
        QVERIFY(keyDuringRead);
        QVERIFY(barsHidden);
        if (arrivedBeforeShown) // the row came with a later batch: it was selected on arrival
            QVERIFY(selectedOnArrival);
        QCOMPARE(form.fileList()->ItemCount(), 20001);
        QCOMPARE(form.fileList()->SelectedStoredName(), QString("f10000x.jpg"));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(form.fileInfo().FileName, path);
        for (int i : {0, 2, 3}) // the zoom of panel 1 follows the window's size
            QCOMPARE(form.statusPanels()->text(i), panels.at(i));
        QVERIFY(form.statusPanels()->text(1).startsWith("1200x900"));
        QCOMPARE(form.windowTitle(), caption);
        QVERIFY(form.DecodeAheadHolds(folder + "/f10001.jpg")); // stepping goes on from it
    }

    // Next while the rows arrive waits for the rest: the next row may be one still to come.
    void nextDuringTheReadStepsToTheTrueNext()
    {
        const QString folder = dir_->filePath("big");
        const QString path = makeBigFolder(folder);
        app::TLaunchStart launch;
        launch.listAfterFirstPaint = true;
        TMainForm form(location(), {"zorvex", path, "/ds"}, nullptr, std::move(launch));
        browser::TqFileListModel* model = form.fileList()->model();
        bool pressedDuringRead = false;
        bool pressed = false;
        QString shown;
        connect(
            model, &browser::TqFileListModel::rowsArrived, this,
            [&] {
                QTimer::singleShot(0, this, [&] {
                    pressedDuringRead = model->isReading();
                    QTest::keyClick(form.fileList()->currentView(), Qt::Key_Down, Qt::AltModifier);
                    pressed = true;
                });
            },
            Qt::SingleShotConnection);
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(pressed, 20000);
        QVERIFY(QTest::qWaitFor([&] { return !form.loadPending(); }, 20000)); // loaded on a worker
        shown = form.fileInfo().FileName;
        QVERIFY(pressedDuringRead);
        QVERIFY(!model->isReading());
        QCOMPARE(form.fileList()->ItemCount(), 20001);
        QCOMPARE(form.fileList()->SelectedStoredName(), QString("f10001.jpg"));
        QCOMPARE(shown, folder + "/f10001.jpg");
    }

    // The command line passes the name's bytes; one that is no UTF-8 opens, also when given in
    // another case (it used to name nothing once Qt had turned its bytes into U+FFFD).
    void aNameThatIsNoUtf8Opens_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::newRow("as on disk") << QByteArray("caf\xe9.jpg");
        QTest::newRow("another case") << QByteArray("CAF\xe9.JPG");
    }
    void aNameThatIsNoUtf8Opens()
    {
        QFETCH(QByteArray, given);
        const QByteArray folder = QFile::encodeName(dir_->path()) + '/';
        QCOMPARE(::rename(QFile::encodeName(writeJpeg(dir_->path(), "x.jpg", 40, 30)).constData(),
                          (folder + "caf\xe9.jpg").constData()),
                 0);
        const QByteArray name = folder + given;
        const char* argv[] = {"zorvex", name.constData(), "/ds"};
        const QStringList args = platform::ProgramArguments(3, argv);
        app::TLaunchStart launch;
        TMainForm form(location(), args, nullptr, std::move(launch));
        QCOMPARE(platform::EncodeFileName(form.fileInfo().FileName), folder + "caf\xe9.jpg");
        QVERIFY(form.imgPanel()->Picture().bitmap());
        QCOMPARE(form.fileList()->SelectedStoredName(), platform::DecodeFileName("caf\xe9.jpg"));
        ::unlink((folder + "caf\xe9.jpg").constData()); // QTemporaryDir cannot reach the name
    }

    // A slide show starts from the shown file's row: it needs the list at once.
    void aSlideShowStartListsAtOnce()
    {
        const QString path = writeJpeg(dir_->path(), "a.jpg", 40, 30);
        writeJpeg(dir_->path(), "b.jpg", 40, 30);
        app::TLaunchStart launch;
        launch.listAfterFirstPaint = true;
        TMainForm form(location(), {"zorvex", path, "/s", "/ds"}, nullptr, std::move(launch));
        QVERIFY(!form.listReadDeferred());
        QCOMPARE(form.fileList()->ItemCount(), 2);
        QCOMPARE(form.fileList()->SelectedStoredName(), QString("a.jpg"));
    }
};

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
