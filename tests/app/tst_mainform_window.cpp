// The real main window on the offscreen platform: status texts, view modes, which file opens
// when, closing, stepping and the slide show over a real folder.
#include "app/Main.h"
#include "codec/EpsRender.h"
#include "app/MenuTable.h"
#include "app/SlideShow.h"
#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "fullscreen/FullScreen.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/CrPanel.h"
#include "imaging/GifImage.h"
#include "platform/DirReader.h"
#include "platform/ProgramFolder.h"
#include "browser/DriveSelector.h"
#include "browser/FolderListBox.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"
#include "Fixture.h"
#include "tests/imaging/GifFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

using app::TMainForm;
using platform::Setting;

class TestMainForm : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    QTemporaryDir pics_;

    std::unique_ptr<TMainForm> make(const QString& folder, QStringList extraArgs = {})
    {
        const auto loc = platform::TSettingsLocation::Resolve(config_.path(), QString());
        QStringList args{QStringLiteral("zorvex"), folder};
        args << extraArgs << QStringLiteral("/ds");
        auto form = std::make_unique<TMainForm>(loc, args);
        form->resize(900, 600);
        form->show();
        form->activateWindow(); // shortcuts act in the active window
        [&] { QVERIFY(QTest::qWaitForWindowActive(form.get())); }();
        return form;
    }

    // A shortcut typed with QTest leaves Ctrl in the application's modifier state (its release
    // carries the modifier, as X11's does); a plain release clears it, as the next event would.
    static void shortcut(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QTest::keyClick(w, key, mods);
        QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
    }

    // What the status bar says once the pictures asked for are shown.
    static QString panel(TMainForm& f, int i)
    {
        WaitForPictures(f);
        return f.statusPanels()->text(i);
    }

    static QPoint rowCenter(TMainForm& f, int row)
    {
        QAbstractItemView* view = f.fileList()->currentView();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        return view->visualRect(index).center();
    }

    static void clickRow(TMainForm& f, int row, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        QAbstractItemView* view = f.fileList()->currentView();
        QTest::mouseClick(view->viewport(), button, mods, rowCenter(f, row));
        QVERIFY(WaitForPictures(f));
    }

    QString writeJpeg(const QString& folder, const QString& name, int w, int h)
    {
        QDir().mkpath(folder);
        QImage img(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
        const QString path = QDir(folder).filePath(name);
        [&] { QVERIFY(img.save(path, "JPEG", 90)); }();
        return path;
    }

    // Answers the message boxes that open, one button each in turn, and keeps their texts.
    static void answerBoxes(QObject* context, QList<widgets::TMsgDlgBtn> buttons, QStringList& texts)
    {
        auto* poll = new QTimer(context);
        QObject::connect(poll, &QTimer::timeout, context, [poll, buttons, &texts]() mutable {
            auto* box = qobject_cast<widgets::TMessageForm*>(QApplication::activeModalWidget());
            if (!box || buttons.isEmpty())
                return;
            texts << box->message();
            QPushButton* b = box->button(buttons.takeFirst());
            if (!b)
                box->reject();
            else
                b->click();
            if (buttons.isEmpty())
                poll->deleteLater();
        });
        poll->start(10);
    }

private slots:
    void initTestCase()
    {
        config::LoadDefaultMessages();
        QVERIFY(QDir(ZORVEX_SAMPLES).exists());
        const QString folder = pics_.filePath("status");
        writeJpeg(folder, "photo.jpg", 640, 480);
        QFile::copy(QStringLiteral(ZORVEX_SAMPLES "/stripes-256.bmp"), QDir(folder).filePath("stripes.bmp"));
        QFile::copy(QStringLiteral(ZORVEX_SAMPLES "/pages.tif"), QDir(folder).filePath("pages.tif"));
        QFile::copy(QStringLiteral(ZORVEX_SAMPLES "/bounce.gif"), QDir(folder).filePath("bounce.gif"));
        QFile bad(QDir(folder).filePath("broken.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is no picture");
        // A GIF cut inside its frames, and a 4-page TIFF without compression.
        QFile gif(QStringLiteral(ZORVEX_SAMPLES "/bounce.gif"));
        QVERIFY(gif.open(QIODevice::ReadOnly));
        QFile cut(QDir(folder).filePath("cut.gif"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(gif.readAll().left(2000));
        codec::Bitmap page;
        QVERIFY(page.allocate(30, 20, 24));
        imaging::TWriteOptions plain;
        plain.TIFFCompression = imaging::coNone;
        QString error;
        for (int i = 0; i < 4; ++i) {
            plain.TIFFAppend = i > 0;
            QVERIFY2(imaging::WriteImage(page, QDir(folder).filePath("plain.tif"), imaging::ikTif,
                                         imaging::ColorDepthOption::TrueColor, 24, plain, error),
                     qPrintable(error));
        }
    }

    void statusTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page"); // TIFF page to step to, from 0
        QTest::addColumn<bool>("animate");
        QTest::addColumn<QStringList>("panels"); // "*": the record's description, "?": any
        QTest::addColumn<bool>("bold");
        QTest::newRow("24-bit jpeg") << "photo.jpg" << 0 << true
                                     << QStringList{"photo.jpg", "640x480, True color", "JPEG", "*"} << false;
        QTest::newRow("8-bit bmp") << "stripes.bmp" << 0 << true
                                   << QStringList{"stripes.bmp", "320x240, 256 colors", "BMP", "*"} << false;
        QTest::newRow("lzw tiff page 2") << "pages.tif" << 1 << true
                                         << QStringList{"pages.tif", "300x200, True color", "TIFF", "LZW, 2 of 3 pages"}
                                         << false;
        QTest::newRow("gif, animation off")
            << "bounce.gif" << 0 << false
            << QStringList{"bounce.gif", "160x160, 16 colors", "GIF89a", "Transparent,  Animated, 1 of 12 frames"}
            << false;
        QTest::newRow("uncompressed tiff, last of 4 pages")
            << "plain.tif" << 3 << true << QStringList{"plain.tif", "30x20, True color", "TIFF", ", 4 of 4 pages"}
            << false;
        QTest::newRow("gif cut off: shown, and said")
            << "cut.gif" << 0 << true << QStringList{"cut.gif", "160x160, 16 colors", "truncated GIF89a", "?"} << false;
        QTest::newRow("broken file, with the reason")
            << "broken.jpg" << 0 << true
            << QStringList{"Error loading image: zero width or height of image", "", "", ""} << true;
    }
    void statusTexts()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(bool, animate);
        QFETCH(QStringList, panels);
        QFETCH(bool, bold);
        auto form = make(pics_.filePath("status"));
        form->SetAnimate(animate);
        const int row = form->fileList()->FindItem(file);
        QVERIFY(row >= 0);
        clickRow(*form, row, Qt::LeftButton);
        for (int i = 0; i < page; ++i) {
            form->UpdateImageMenu();
            form->menus().action(app::MenuId::NextFrameItem)->trigger();
        }
        QStringList got;
        for (int i = 0; i < 4; ++i)
            got << panel(*form, i);
        if (panels[3] == QLatin1String("*"))
            panels[3] = form->fileInfo().Description;
        if (panels[3] == QLatin1String("?")) // frames the cut left: GifImage's affair
            panels[3] = got[3];
        QCOMPARE(got, panels);
        QCOMPARE(form->statusPanels()->bold(), bold);
        QCOMPARE(form->fileList()->ItemIndex(), row); // a failed file stays selected
    }

    void autoSizeSwitchesTileOff()
    {
        auto form = make(pics_.filePath("status"));
        form->SetAutoSize(false);
        form->menus().action(app::MenuId::TileItem)->trigger();
        QVERIFY(form->flag(Setting::TileImage));
        QVERIFY(form->toolbar()->button(app::ToolId::TileBtn)->isChecked());
        // Tile on leaves Auto Size alone.
        QVERIFY(!form->flag(Setting::AutoSizeImage));
        QTest::mouseClick(form->toolbar()->button(app::ToolId::AutoSizeBtn), Qt::LeftButton);
        QVERIFY(form->flag(Setting::AutoSizeImage));
        QVERIFY(form->menus().action(app::MenuId::AutoSizeItem)->isChecked());
        QVERIFY(form->imgPanel()->Fit());
        QVERIFY(!form->flag(Setting::TileImage));
        QVERIFY(!form->menus().action(app::MenuId::TileItem)->isChecked());
        QVERIFY(!form->toolbar()->button(app::ToolId::TileBtn)->isChecked());
        QVERIFY(!form->imgPanel()->Tile());
    }

    void whichClickOpens()
    {
        auto form = make(pics_.filePath("status"));
        const int jpg = form->fileList()->FindItem("photo.jpg");
        const int bmp = form->fileList()->FindItem("stripes.bmp");
        clickRow(*form, jpg, Qt::LeftButton);
        QCOMPARE(panel(*form, 0), QStringLiteral("photo.jpg"));
        // A right click selects for the pop-up menu, without opening.
        clickRow(*form, bmp, Qt::RightButton);
        QCOMPARE(form->fileList()->ItemIndex(), bmp);
        QCOMPARE(panel(*form, 0), QStringLiteral("photo.jpg"));
        // Ctrl+click selects without opening.
        clickRow(*form, jpg, Qt::LeftButton, Qt::ControlModifier);
        clickRow(*form, bmp, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(form->fileList()->ItemIndex(), bmp);
        QCOMPARE(panel(*form, 0), QStringLiteral("photo.jpg"));
        // A plain click on the selected row opens it, since another file is shown.
        clickRow(*form, bmp, Qt::LeftButton);
        QCOMPARE(panel(*form, 0), QStringLiteral("stripes.bmp"));
        // Shift with a right click opens.
        clickRow(*form, jpg, Qt::RightButton, Qt::ShiftModifier);
        QCOMPARE(panel(*form, 0), QStringLiteral("photo.jpg"));
        // Enter opens the selected file.
        clickRow(*form, bmp, Qt::RightButton);
        QTest::keyClick(form->fileList()->currentView(), Qt::Key_Return);
        QCOMPARE(panel(*form, 0), QStringLiteral("stripes.bmp"));
    }

    // The menu key and Shift+F10 open the list's pop-up menu at the focused row, with its file
    // commands enabled for the selected file.
    void popupMenuFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    }
    void popupMenuFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        auto form = make(pics_.filePath("status"));
        const int bmp = form->fileList()->FindItem("stripes.bmp");
        clickRow(*form, bmp, Qt::LeftButton);
        QMenu* menu = form->menus().menu(app::MenuId::FileListMenu);
        QVERIFY(!menu->isVisible());
        QAbstractItemView* view = form->fileList()->currentView();
        QTest::keyClick(view, Qt::Key(key), mods);
        QTRY_VERIFY(menu->isVisible());
        const QRect row = view->visualRect(view->currentIndex());
        QVERIFY(QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->pos()));
        QVERIFY(form->menus().action(app::MenuId::RenameItem)->isEnabled());
        menu->hide();
        QCOMPARE(form->fileList()->ItemIndex(), bmp);
    }

    // A file gone between listing and opening: only caption, commands and status are refreshed.
    void vanishedFileChangesNothing()
    {
        const QString folder = pics_.filePath("vanish");
        writeJpeg(folder, "a.jpg", 40, 30);
        const QString b = writeJpeg(folder, "b.jpg", 50, 30);
        auto form = make(folder);
        form->fileList()->SelectItem(0);
        QCOMPARE(panel(*form, 0), QStringLiteral("a.jpg"));
        QVERIFY(QFile::remove(b));
        form->fileList()->SelectItem(1);
        QCOMPARE(form->fileList()->ItemIndex(), 1);
        QCOMPARE(panel(*form, 0), QStringLiteral("a.jpg"));
        QCOMPARE(panel(*form, 1), QStringLiteral("40x30, True color"));
        QVERIFY(!form->statusPanels()->bold());
        QVERIFY(form->imgPanel()->Picture().hasGraphic());
    }

    void closeEmptiesTheStatusBar()
    {
        auto form = make(pics_.filePath("status"));
        clickRow(*form, form->fileList()->FindItem("photo.jpg"), Qt::LeftButton);
        QVERIFY(form->menus().action(app::MenuId::CloseOpenFileItem)->isEnabled());
        QVERIFY(form->menus().action(app::MenuId::CopyItem)->isEnabled());
        shortcut(form.get(), Qt::Key_X);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(panel(*form, i), QString());
        QVERIFY(form->fileInfo().IsEmpty());
        QVERIFY(!form->imgPanel()->Picture().hasGraphic());
        for (app::MenuId name : {app::MenuId::CloseOpenFileItem, app::MenuId::CopyItem, app::MenuId::FileCopyToItem,
                                 app::MenuId::FileRenameItem, app::MenuId::ExtractSelIconsItem})
            QVERIFY2(!form->menus().action(name)->isEnabled(), app::MenuItem(name).name);
        QVERIFY(!form->toolbar()->button(app::ToolId::CopyBtn)->isEnabled());
    }

    void folderErrorsAreShown()
    {
        // A folder removed by another program, opened from its row: message 34, and nothing moves.
        const QString folder = pics_.filePath("errors");
        QVERIFY(QDir().mkpath(folder + "/gone"));
        auto form = make(folder);
        const QString shown = form->dirTree()->Directory();
        int row = -1;
        for (int r = 0; r < form->dirTree()->count(); ++r)
            if (form->dirTree()->RowPath(r).endsWith("/gone"))
                row = r;
        QVERIFY(row >= 0);
        QVERIFY(QDir(folder + "/gone").removeRecursively());
        QStringList texts;
        answerBoxes(this, {widgets::mbOK}, texts);
        form->dirTree()->setCurrentRow(row);
        QTest::keyClick(form->dirTree(), Qt::Key_Return);
        QCOMPARE(texts, QStringList{"'" + shown + "/gone' is not accessible"});
        QCOMPARE(form->dirTree()->Directory(), shown);
        QVERIFY(!QApplication::activeModalWidget());

        // A volume that cannot be entered: message 35 with Retry and Cancel; Retry tries again.
        answerBoxes(this, {widgets::mbRetry, widgets::mbCancel}, texts);
        QVERIFY(!form->dirTree()->SetDrive("/no-such-volume"));
        QCOMPARE(texts.mid(1), QStringList(2, "'/no-such-volume' is not accessible"));
        QCOMPARE(form->dirTree()->Directory(), shown);
    }

    // Ghostscript may take long over an EPS: the window keeps painting while it waits, and then
    // says why the file failed.
    void slowEpsKeepsTheWindowPainting()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
            QSKIP("Ghostscript is not installed");
        const QString folder = pics_.filePath("slow");
        QVERIFY(QDir().mkpath(folder));
        QFile eps(QDir(folder).filePath("slow.eps"));
        QVERIFY(eps.open(QIODevice::WriteOnly));
        eps.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 20\n{} loop\n");
        eps.close();
        auto form = make(folder);
        codec::detail::setEpsTimeLimitMs(1500);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            ++ticks;
            form->imgPanel()->update();
        });
        timer.start(50);
        QVERIFY(!form->OpenImage(eps.fileName()));
        timer.stop();
        codec::detail::setEpsTimeLimitMs(codec::detail::kEpsDefaultTimeLimitMs);
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QCOMPARE(panel(*form, 0),
                 QStringLiteral("Error loading image: Ghostscript took too long to render the EPS picture"));
        QVERIFY(form->statusPanels()->bold());
    }

    void nameThatIsNoUtf8Opens()
    {
        // Names as readdir gives them open by their own bytes, through the codec (BMP) and through
        // the readers that take the whole file (GIF); one that fails to load shows the error on an
        // empty picture, never the last one.
        const QString folder = pics_.filePath("bytes");
        QVERIFY(QDir().mkpath(folder));
        QImage small(32, 16, QImage::Format_RGB32);
        small.fill(Qt::magenta);
        QVERIFY(small.save(folder + "/good.png"));
        auto writeBytes = [&](const QByteArray& name, const QByteArray& data) {
            QFile f;
            const QByteArray path = QFile::encodeName(folder) + '/' + name;
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0 && f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(f.write(data), data.size());
        };
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(Qt::cyan);
            QVERIFY(img.save(&buffer, "BMP"));
        }
        writeBytes("caf\xe9.bmp", bmp);
        QFile gif(QStringLiteral(ZORVEX_SAMPLES "/bounce.gif"));
        QVERIFY(gif.open(QIODevice::ReadOnly));
        writeBytes("x\xff.gif", gif.readAll());
        writeBytes("y\xff.jpg", "no picture");

        auto form = make(folder);
        clickRow(*form, form->fileList()->FindItem("good.png"), Qt::LeftButton);
        QCOMPARE(panel(*form, 0), QStringLiteral("good.png"));

        const int odd = form->fileList()->FindItem(platform::DecodeFileName("caf\xe9.bmp"));
        QVERIFY(odd >= 0);
        clickRow(*form, odd, Qt::LeftButton);
        QCOMPARE(panel(*form, 0), QString::fromUtf8("caf\xef\xbf\xbd.bmp"));
        QCOMPARE(panel(*form, 1), QStringLiteral("40x30, True color"));
        QCOMPARE(form->imgPanel()->Picture().width(), 40);
        QCOMPARE(platform::EncodeFileName(form->fileInfo().FileName), QFile::encodeName(folder) + "/caf\xe9.bmp");

        clickRow(*form, form->fileList()->FindItem(platform::DecodeFileName("x\xff.gif")), Qt::LeftButton);
        QCOMPARE(panel(*form, 0), QString::fromUtf8("x\xef\xbf\xbd.gif"));
        QCOMPARE(panel(*form, 2), QStringLiteral("GIF89a"));
        QCOMPARE(form->imgPanel()->Picture().width(), 160);

        clickRow(*form, form->fileList()->FindItem(platform::DecodeFileName("y\xff.jpg")), Qt::LeftButton);
        QCOMPARE(panel(*form, 0), QStringLiteral("Error loading image: zero width or height of image"));
        QVERIFY(form->statusPanels()->bold());
        QVERIFY(!form->imgPanel()->Picture().hasGraphic());

        // The slide show opens the same names, relative to the folder.
        form->slideShow()->setRandomOrder(false);
        form->fileList()->SelectItem(form->fileList()->FindItem(platform::DecodeFileName("x\xff.gif")));
        form->menus().action(app::MenuId::SlideShowItem)->trigger();
        QStringList shown;
        for (int i = 0; i < 4; ++i) {
            form->SlideTimerTimer();
            shown << panel(*form, 1);
        }
        form->SetSlideShow(false);
        QCOMPARE(shown, QStringList({"160x160, 16 colors", "", "40x30, True color", "32x16, True color"}));
        form.reset();
        for (const char* name : {"caf\xe9.bmp", "x\xff.gif", "y\xff.jpg"}) // QTemporaryDir cannot reach them
            QCOMPARE(::unlink((QFile::encodeName(folder) + '/' + name).constData()), 0);
    }

    void deletedShownFileGivesItsPlace_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("selected"); // afterwards
        QTest::addColumn<QString>("shown");    // afterwards, "" when closed
        QTest::addColumn<QString>("down");     // what Down then opens
        QTest::newRow("a middle row: the next one") << "b.jpg"
                                                    << "c.jpg"
                                                    << ""
                                                    << "d.jpg";
        QTest::newRow("the last row: the new last") << "d.jpg"
                                                    << "c.jpg"
                                                    << ""
                                                    << "c.jpg";
        QTest::newRow("another file: the shown one stays") << "a.jpg"
                                                           << "b.jpg"
                                                           << "b.jpg"
                                                           << "c.jpg";
    }
    void deletedShownFileGivesItsPlace()
    {
        // Another program deletes a file under the real watch of the main window's list.
        QFETCH(QString, deleted);
        QFETCH(QString, selected);
        QFETCH(QString, shown);
        QFETCH(QString, down);
        QTemporaryDir dir;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            writeJpeg(dir.path(), name, 40, 30);
        auto form = make(dir.path());
        browser::TDirWatchTiming timing;
        timing.delayedNotification = false; // the delay is the watch test's business
        form->fileList()->model()->setWatchTiming(timing);
        form->fileList()->setDirWatchEnable(false);
        form->fileList()->setDirWatchEnable(true);
        const QString open = deleted == "d.jpg" ? "d.jpg" : "b.jpg";
        clickRow(*form, form->fileList()->FindItem(open), Qt::LeftButton);
        QCOMPARE(panel(*form, 0), open);

        QSignalSpy after(form->fileList(), &browser::TQuickFileList::OnDirWatchAfterUpdate);
        QVERIFY(QFile::remove(dir.filePath(deleted)));
        QVERIFY(after.wait(3000));
        QCOMPARE(form->fileList()->ItemCount(), 3);
        QCOMPARE(form->fileList()->SelectedName(), selected);
        QCOMPARE(panel(*form, 0), shown);
        QCOMPARE(form->imgPanel()->Picture().hasGraphic(), !shown.isEmpty());

        QTest::keyClick(form->fileList()->currentView(), Qt::Key_Down);
        QCOMPARE(form->fileList()->SelectedName(), down);
        if (down != selected)
            QCOMPARE(panel(*form, 0), down);
    }

    void stepping()
    {
        auto form = make(pics_.filePath("status"));
        const int last = form->fileList()->ItemCount() - 1;
        QVERIFY(last >= 2);
        form->fileList()->SelectItem(last);
        QVERIFY(WaitForPictures(*form));
        const QString shown = form->fileInfo().FileName;
        QTest::mouseClick(form->toolbar()->button(app::ToolId::NextBtn), Qt::LeftButton);
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->fileList()->ItemIndex(), last);
        QCOMPARE(form->fileInfo().FileName, shown);
        form->fileList()->SelectItem(0);
        QVERIFY(WaitForPictures(*form));
        const QString first = form->fileInfo().FileName;
        QTest::mouseClick(form->toolbar()->button(app::ToolId::PrevBtn), Qt::LeftButton);
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->fileList()->ItemIndex(), 0);
        QCOMPARE(form->fileInfo().FileName, first);
        QTest::mouseClick(form->toolbar()->button(app::ToolId::NextBtn), Qt::LeftButton);
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->fileList()->ItemIndex(), 1);
        QCOMPARE(QFileInfo(form->fileInfo().FileName).fileName(), form->fileList()->SelectedName());
        // The keyboard starts in the file list, whose own keys move the selection and open.
        QVERIFY(form->fileList()->currentView()->hasFocus());
        QTest::keyClick(form->fileList()->currentView(), Qt::Key_Down);
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->fileList()->ItemIndex(), 2);
        QCOMPARE(QFileInfo(form->fileInfo().FileName).fileName(), form->fileList()->SelectedName());
    }

    // Rows A, B, C with B selected: B, C, A, then A, B, C, then C, A, B.
    void slideShowInListOrder()
    {
        const QString folder = pics_.filePath("abc");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            writeJpeg(folder, n, 40, 30);
        auto form = make(folder);
        form->slideShow()->setRandomOrder(false);
        form->fileList()->SelectItem(1);
        QVERIFY(WaitForPictures(*form));
        QStringList shown;
        form->menus().action(app::MenuId::SlideShowItem)->trigger();
        QVERIFY(form->windowTitle().endsWith(" - [SlideShow]"));
        QCOMPARE(form->menus().action(app::MenuId::SlideShowItem)->text(), QStringLiteral("Stop slide show"));
        QVERIFY(form->toolbar()->button(app::ToolId::SlideShowBtn)->isChecked());
        for (int i = 0; i < 9; ++i) {
            form->SlideTimerTimer();
            QVERIFY(WaitForPictures(*form));
            shown << QFileInfo(form->fileInfo().FileName).fileName();
        }
        QCOMPARE(shown, QStringList({"b.jpg", "c.jpg", "a.jpg", "a.jpg", "b.jpg", "c.jpg", "c.jpg", "a.jpg", "b.jpg"}));
        form->SetSlideShowPaused(true);
        QVERIFY(form->windowTitle().endsWith(" - [SlideShow, Paused]"));
        form->SetSlideShow(false);
        QCOMPARE(form->windowTitle(), QStringLiteral("Zorvex - ") + form->Directory());
        QCOMPARE(form->menus().action(app::MenuId::SlideShowItem)->text(), QStringLiteral("Run slide show"));
    }

    void slideShowWithoutRepeatEnds()
    {
        const QString folder = pics_.filePath("abc2");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            writeJpeg(folder, n, 40, 30);
        auto form = make(folder);
        form->slideShow()->setRepeat(false);
        form->fileList()->SelectItem(1);
        QVERIFY(WaitForPictures(*form));
        QTest::mouseClick(form->toolbar()->button(app::ToolId::SlideShowBtn), Qt::LeftButton);
        QVERIFY(form->slideShow()->running());
        QStringList shown;
        for (int i = 0; i < 3; ++i) {
            form->SlideTimerTimer();
            QVERIFY(WaitForPictures(*form));
            shown << QFileInfo(form->fileInfo().FileName).fileName();
        }
        QCOMPARE(shown, QStringList({"b.jpg", "c.jpg", "a.jpg"}));
        QVERIFY(!form->slideShow()->running());
        QVERIFY(!form->toolbar()->button(app::ToolId::SlideShowBtn)->isChecked());
        QVERIFY(!form->windowTitle().contains("SlideShow"));
    }

    void randomOrderWithSeed()
    {
        const QString folder = pics_.filePath("many");
        for (int i = 0; i < 6; ++i)
            writeJpeg(folder, QStringLiteral("p%1.jpg").arg(i), 20, 20);
        auto run = [&](std::uint64_t seed) {
            auto form = make(folder);
            form->slideShow()->setSeedSource([seed] { return seed; });
            form->menus().action(app::MenuId::RandomOrderItem)->trigger();
            [&] { QVERIFY(form->flag(Setting::RandomOrder)); }();
            form->SetSlideShow(true);
            QStringList shown;
            for (int i = 0; i < 6; ++i) {
                form->SlideTimerTimer();
                [&] { QVERIFY(WaitForPictures(*form)); }();
                shown << QFileInfo(form->fileInfo().FileName).fileName();
            }
            return shown;
        };
        const QStringList first = run(99);
        QCOMPARE(run(99), first);
        QStringList sorted = first;
        sorted.sort();
        QCOMPARE(sorted, QStringList({"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"}));
    }

    void copyPutsThePictureOnTheClipboard()
    {
        auto form = make(pics_.filePath("status"));
        QGuiApplication::clipboard()->clear();
        form->CopyToClipboard(); // nothing shown: nothing copied
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        form->fileList()->SelectItem(form->fileList()->FindItem("bounce.gif"));
        QVERIFY(WaitForPictures(*form));
        shortcut(form.get(), Qt::Key_C);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat("image/gif"));
        QCOMPARE(data->data("image/gif").left(6), QByteArray("GIF89a"));
        form->fileList()->SelectItem(form->fileList()->FindItem("stripes.bmp"));
        QVERIFY(WaitForPictures(*form));
        form->toolbar()->button(app::ToolId::CopyBtn)->click();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(320, 240));
    }

    // The key map, the history, the filters and the bookmarks act on this window.
    void commandsReachTheWindow()
    {
        auto form = make(pics_.filePath("status"));
        form->fileList()->SelectItem(0);
        QTest::keyClick(form->fileList()->currentView(), Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(form->fileList()->currentView(), Qt::Key_Alt, Qt::NoModifier);
        QCOMPARE(form->fileList()->ItemIndex(), 1);
        form->menus().action(app::MenuId::ShowIconsItem)->trigger();
        QCOMPARE(form->fileList()->ItemCount(), 0);
        form->menus().action(app::MenuId::ShowAllSupItem)->trigger();
        QVERIFY(form->fileList()->ItemCount() > 0);
        shortcut(form.get(), Qt::Key_D);
        QCOMPARE(form->bmManager()->items(), QStringList({pics_.filePath("status")}));
        QVERIFY(form->SetDirectory(QStringLiteral(ZORVEX_SAMPLES)));
        QVERIFY(form->toolbar()->button(app::ToolId::BackwardBtn)->isEnabled());
        QTest::mouseClick(form->toolbar()->button(app::ToolId::BackwardBtn), Qt::LeftButton, {}, QPoint(8, 12));
        QCOMPARE(form->Directory(), pics_.filePath("status"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Zorvex - ") + pics_.filePath("status"));
        QVERIFY(form->menus().action(app::MenuId::FullScreenItem)->isEnabled());
        QVERIFY(form->toolbar()->button(app::ToolId::FullScreenBtn)->isEnabled());
    }

    // Full screen starts on the shown file; the main window keeps its picture and folder.
    void fullScreenHandOver()
    {
        auto form = make(pics_.filePath("status"));
        form->fileList()->SelectItem(form->fileList()->FindItem("stripes.bmp"));
        bool ran = false;
        // Polled: the window may process events before its own loop runs.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<fullscreen::TFullScreenForm*>(w); dlg && dlg->isVisible()) {
                    ran = true;
                    poll.stop();
                    dlg->reject();
                }
        });
        poll.start(20);
        QTest::mouseClick(form->toolbar()->button(app::ToolId::FullScreenBtn), Qt::LeftButton);
        QTRY_VERIFY(ran); // once the file asked for is in
        QCOMPARE(form->fileList()->SelectedName(), QStringLiteral("stripes.bmp"));
        QCOMPARE(panel(*form, 0), QStringLiteral("stripes.bmp"));
    }

    // The file decoded ahead is the next one the user is heading for, forwards or back.
    void decodesAheadInTheDirectionOfTravel()
    {
        const QString folder = pics_.filePath("ahead");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            writeJpeg(folder, n, 64, 48);
        auto form = make(folder);
        auto aheadOf = [&](const char* name) { return form->DecodeAheadHolds(QDir(folder).filePath(name)); };
        form->fileList()->SelectItem(1);
        QVERIFY(WaitForPictures(*form));
        QVERIFY(aheadOf("c.jpg"));
        form->NextFile();
        QVERIFY(WaitForPictures(*form));
        QVERIFY(aheadOf("d.jpg"));
        form->PrevFile();
        QVERIFY(WaitForPictures(*form));
        QVERIFY(aheadOf("a.jpg"));
        QCOMPARE(panel(*form, 0), QStringLiteral("b.jpg"));
        // The first file of another folder is no step back from a later row of this one.
        const QString other = pics_.filePath("ahead2");
        for (const char* n : {"a.jpg", "b.jpg"})
            writeJpeg(other, n, 64, 48);
        form->fileList()->SelectItem(3);
        QVERIFY(WaitForPictures(*form));
        QVERIFY(form->SetDirectory(other));
        form->fileList()->SelectItem(0);
        QVERIFY(WaitForPictures(*form));
        QVERIFY(form->DecodeAheadHolds(QDir(other).filePath("b.jpg")));
    }

    // "/s" with a file starts the slide show from that file, which is selected in its folder.
    void slideShowFromTheCommandLine()
    {
        const QString folder = pics_.filePath("cmdline");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            writeJpeg(folder, n, 40, 30);
        const auto loc = platform::TSettingsLocation::Resolve(config_.path(), QString());
        TMainForm form(loc, {"zorvex", QDir(folder).filePath("b.jpg"), "/s", "/ds"});
        QCOMPARE(form.fileList()->SelectedName(), QStringLiteral("b.jpg"));
        QVERIFY(form.SlideShowRunning());
        QVERIFY(form.windowTitle().endsWith(" - [SlideShow]"));
        QStringList shown;
        for (int i = 0; i < 3; ++i) {
            form.SlideTimerTimer();
            QVERIFY(WaitForPictures(form));
            shown << QFileInfo(form.fileInfo().FileName).fileName();
        }
        QCOMPARE(shown, QStringList({"b.jpg", "c.jpg", "a.jpg"}));
    }

    void captionNamesTheFolder()
    {
        auto form = make(QStringLiteral(ZORVEX_SAMPLES));
        QCOMPARE(form->windowTitle(), QStringLiteral("Zorvex - ") + QDir(ZORVEX_SAMPLES).absolutePath());
        QCOMPARE(QDir::currentPath(), QDir(ZORVEX_SAMPLES).absolutePath());
    }

    // A large JPEG named on the command line opens while the window is still being created, with
    // no panel size yet: it must still be decoded reduced (for the screen), not at full size,
    // and stay so once the window is shown.
    void commandLineFileDecodesReduced()
    {
        const QString folder = pics_.filePath("cmdline");
        const QString big = writeJpeg(folder, "big.jpg", 3200, 2400);
        auto form = make(big);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
        // The size is the file's; the fitted view names its zoom beside it.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^3200x2400 \\(\\d+ %\\), True color$")).match(panel(*form, 1)).hasMatch(),
            qPrintable(panel(*form, 1)));
        const imaging::BitmapGraphic* shown = form->imgPanel()->Picture().bitmap();
        QVERIFY(shown);
        QVERIFY(shown->reduced());
        QCOMPARE(form->imgPanel()->Picture().width(), 3200);
    }

    // A large JPEG is decoded only as large as the view shows it, yet the status bar and the
    // picture report the file's own size, and a copy gets the full pixels.
    void reducedDecodeReportsTheRealSize()
    {
        const QString folder = pics_.filePath("large");
        writeJpeg(folder, "big.jpg", 3200, 2400);
        auto form = make(folder);
        QVERIFY(form->flag(Setting::AutoSizeImage));
        form->fileList()->SelectItem(0);
        // The size is the file's; the fitted view names its zoom beside it.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^3200x2400 \\(\\d+ %\\), True color$")).match(panel(*form, 1)).hasMatch(),
            qPrintable(panel(*form, 1)));
        const imaging::BitmapGraphic* shown = form->imgPanel()->Picture().bitmap();
        QVERIFY(shown);
        QVERIFY(shown->reduced());
        QCOMPARE(form->imgPanel()->Picture().width(), 3200);
        form->CopyToClipboard(); // the full pixels are read while the window goes on
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(QApplication::clipboard()->image().size(), QSize(3200, 2400));
        QVERIFY(!form->imgPanel()->Picture().bitmap()->reduced());
        // Showing it at full size (Auto Size off) asks for the full pixels too.
        form->fileList()->SelectItem(0);
        form->CloseImage();
        form->OpenImage(QDir(folder).filePath("big.jpg"));
        QVERIFY(form->imgPanel()->Picture().bitmap()->reduced());
        form->SetAutoSize(false);
        form->imgPanel()->repaint();
        QTRY_VERIFY(!form->imgPanel()->Picture().bitmap()->reduced());
        // A turn works on the full pixels too.
        form->SetAutoSize(true);
        form->OpenImage(QDir(folder).filePath("big.jpg"));
        QVERIFY(form->imgPanel()->Picture().bitmap()->reduced());
        form->menus().action(app::MenuId::Rotate90Item)->trigger();
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->imgPanel()->Picture().width(), 2400);
        QCOMPARE(form->imgPanel()->Picture().height(), 3200);
        QVERIFY(!form->imgPanel()->Picture().bitmap()->reduced());
    }

    void gifFramesWithAnimationOff()
    {
        auto form = make(pics_.filePath("status"));
        form->SetAnimate(false);
        form->fileList()->SelectItem(form->fileList()->FindItem("bounce.gif"));
        QVERIFY(WaitForPictures(*form));
        form->UpdateImageMenu();
        QAction* next = form->menus().action(app::MenuId::NextFrameItem);
        QAction* prev = form->menus().action(app::MenuId::PrevFrameItem);
        QVERIFY(next->isVisible());
        QVERIFY(next->isEnabled());
        QVERIFY(!prev->isEnabled());
        next->trigger();
        next->trigger();
        QVERIFY(panel(*form, 3).endsWith("Animated, 3 of 12 frames"));
        form->UpdateImageMenu();
        QVERIFY(prev->isEnabled());
        // Animation on: back to the first frame, and the attribute gives the count alone.
        QTest::mouseClick(form->toolbar()->button(app::ToolId::AnimateBtn), Qt::LeftButton);
        QVERIFY(form->flag(Setting::AnimateGIFs));
        QCOMPARE(form->imgPanel()->GifPicture()->frameIndex(), 0);
        QVERIFY(panel(*form, 3).endsWith("Animated, 12 frames"));
        form->UpdateImageMenu();
        QVERIFY(!next->isVisible());
        // A single-page picture offers no frame items.
        form->fileList()->SelectItem(form->fileList()->FindItem("photo.jpg"));
        QVERIFY(WaitForPictures(*form));
        form->UpdateImageMenu();
        QVERIFY(!next->isVisible());
        QVERIFY(form->menus().action(app::MenuId::Rotate90Item)->isEnabled());
    }

    void settersKeepControlsInStep()
    {
        auto form = make(pics_.filePath("status"));
        form->SetFlatButtons(false);
        QVERIFY(!form->toolbar()->button(app::ToolId::CopyBtn)->autoRaise());
        QVERIFY(form->toolbar()->separator(app::ToolId::S1)->isHidden());
        form->SetSortBy(1);
        QVERIFY(form->menus().action(app::MenuId::bySizeItem)->isChecked());
        QCOMPARE(form->fileList()->SortColumn(), browser::clSize);
        form->SetSortBy(0);
        QVERIFY(form->menus().action(app::MenuId::byNameItem)->isChecked());
        form->SetDetails(false);
        QCOMPARE(form->fileList()->ViewStyle(), browser::vsList);
        QVERIFY(!form->menus().action(app::MenuId::DetailsItem)->isChecked());
        form->menus().action(app::MenuId::DetailsItem)->trigger();
        QCOMPARE(form->fileList()->ViewStyle(), browser::vsReport);
        // The mask compares exactly: another case is another mask.
        form->SetMask("*.JPG");
        QCOMPARE(form->text(Setting::Exts), QStringLiteral("*.JPG"));
        QCOMPARE(form->fileList()->ItemCount(), 2); // photo.jpg and broken.jpg
        // Hidden files: listed only with "ShowHS".
        QFile hidden(pics_.filePath("status/.secret.jpg"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        form->RefreshDirItemClick();
        QCOMPARE(form->fileList()->FindItem(".secret.jpg"), -1);
        form->SetShowHidden(true);
        form->RefreshDirItemClick();
        QVERIFY(form->fileList()->FindItem(".secret.jpg") >= 0);
        QFile::remove(hidden.fileName());
        // The view toggles.
        shortcut(form.get(), Qt::Key_W);
        QVERIFY(!form->flag(Setting::VisibleFileBrowser));
        QVERIFY(form->browsePanel()->isHidden());
        QVERIFY(!form->toolbar()->button(app::ToolId::BrowseBtn)->isChecked());
        form->menus().action(app::MenuId::StatusbarItem)->trigger();
        QVERIFY(form->statusPanels()->isHidden());
        form->menus().action(app::MenuId::ToolbarItem)->trigger();
        QVERIFY(form->toolbar()->isHidden());
        QVERIFY(!form->menus().action(app::MenuId::ToolbarItem)->isChecked());
    }

    void optionsButtonFollowsItsMenuItem()
    {
        auto form = make(pics_.filePath("status"));
        QAction* item = form->menus().action(app::MenuId::OptionsItem);
        QToolButton* button = form->toolbar()->button(app::ToolId::OptionsBtn);
        QVERIFY(item->isEnabled());
        QVERIFY(button->isEnabled());
        item->setEnabled(false);
        QVERIFY(!button->isEnabled());
        item->setEnabled(true);
        QVERIFY(button->isEnabled());
    }

    void openRequestMovesToTheFilesFolder()
    {
        auto form = make(QStringLiteral(ZORVEX_SAMPLES));
        const QString photo = pics_.filePath("status/photo.jpg");
        form->OpenRequest(photo);
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->Directory(), pics_.filePath("status"));
        QCOMPARE(panel(*form, 0), QStringLiteral("photo.jpg"));
        QCOMPARE(form->fileList()->SelectedName(), QStringLiteral("photo.jpg"));
        // A path that names nothing, or nothing that can be shown, changes nothing.
        form->OpenRequest(QStringLiteral(ZORVEX_SAMPLES "/no-such.jpg"));
        form->OpenRequest(QStringLiteral(ZORVEX_SAMPLES));
        QVERIFY(WaitForPictures(*form));
        QCOMPARE(form->Directory(), pics_.filePath("status"));
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform_window.moc"
