// The main window's start-up and shutdown: settings read through the setters and written back,
// bookmarks, window placement, the command line and what a failed save leaves behind.
#include "app/CommandLine.h"
#include "app/Common.h"
#include "app/Main.h"
#include "app/SettingsOrder.h"
#include "app/Toolbar.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include "tests/platform/Files.h"

#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using app::TMainForm;
using platform::Key;
using platform::ProfileFile;
using platform::Setting;

class TestMainForm : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString home_;

    QString ini() const { return dir_->filePath("Zorvex.ini"); }
    std::unique_ptr<TMainForm> make(QStringList args = {})
    {
        args.prepend("zorvex");
        const auto loc = platform::TSettingsLocation::Resolve(dir_->path(), QString());
        return std::make_unique<TMainForm>(loc, args);
    }
    void put(const QString& path, const QByteArray& bytes) { QVERIFY(putFile(path, bytes)); }
    QByteArray get(const QString& path) { return getFile(path); }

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

    void anEmptyStartWritesEveryDefault()
    {
        auto form = make();
        QCOMPARE(form->SettingsFileName(), ini());
        form.reset();
        const ProfileFile f(ini());
        for (size_t i = 0; i < platform::kSettings.size(); ++i) {
            const auto s = Setting(i);
            const bool mainKey = QByteArray("Common Image File").contains(Key(s).section) && s != Setting::WinDirIni;
            if (!mainKey)
                continue;
            QCOMPARE(f.hasKey(Key(s).section, Key(s).key), Key(s).written);
            if (Key(s).written && Key(s).type != platform::SettingType::Text)
                QCOMPARE(f.readInteger(Key(s).section, Key(s).key, 12345), Key(s).def);
        }
        QCOMPARE(f.readString("Common", "BkColor"), QString("-2147483633"));
        QCOMPARE(f.readString("File", "LastDir"), dir_->path());
        QVERIFY(f.hasKey("Placement", "NormPos"));
    }

    // The documented orders, step by step; "+stretch" is Stretch applied once more after Auto Size.
    void loadAndSaveFollowTheDocumentedOrders()
    {
        const QStringList load = {"FullScreenStartUp",
                                  "CloseOnEscape",
                                  "FlatButtons",
                                  "ShowHS",
                                  "StretchImage",
                                  "AnimateGIFs",
                                  "SlideShowInterval",
                                  "CenterImage",
                                  "AutoSizeImage",
                                  "+stretch",
                                  "TileImage",
                                  "WDiv",
                                  "HDiv",
                                  "LastDir",
                                  "VisibleFileBrowser",
                                  "VisibleToolBar",
                                  "VisibleStatusbar",
                                  "SortBy",
                                  "InvertSort",
                                  "Details",
                                  "[ColWidths]",
                                  "CvtType",
                                  "PNGInterlaced",
                                  "TIFFCompression",
                                  "JPEGQuality",
                                  "JPEGSmooth",
                                  "RepeatSlideShow",
                                  "Charset",
                                  "PureCmdStart",
                                  "Exts",
                                  "BkColor",
                                  "FsColor",
                                  "FS_StretchImage",
                                  "FS_AutoSizeImage",
                                  "FS_TileImage",
                                  "AdvEnabled",
                                  "PropChanges",
                                  "RandomOrder",
                                  "[lists]"};
        const QStringList save = {"FullScreenStartUp",
                                  "CloseOnEscape",
                                  "FlatButtons",
                                  "ShowHS",
                                  "StretchImage",
                                  "AnimateGIFs",
                                  "SlideShowInterval",
                                  "CenterImage",
                                  "AutoSizeImage",
                                  "TileImage",
                                  "LastDir",
                                  "WDiv",
                                  "HDiv",
                                  "VisibleFileBrowser",
                                  "VisibleToolBar",
                                  "VisibleStatusbar",
                                  "SortBy",
                                  "InvertSort",
                                  "Details",
                                  "[ColWidths]",
                                  "CvtType",
                                  "PNGInterlaced",
                                  "TIFFCompression",
                                  "JPEGQuality",
                                  "JPEGSmooth",
                                  "RepeatSlideShow",
                                  "Exts",
                                  "BkColor",
                                  "FsColor",
                                  "FS_StretchImage",
                                  "FS_AutoSizeImage",
                                  "FS_TileImage",
                                  "AdvEnabled",
                                  "PropChanges",
                                  "RandomOrder",
                                  "[lists]"};
        const auto names = [](std::span<const app::SettingsOrderItem> items) {
            QStringList out;
            for (const app::SettingsOrderItem& i : items) {
                switch (i.step) {
                case app::SettingsStep::Key: out << Key(i.setting).key; break;
                case app::SettingsStep::ReapplyStretch: out << "+stretch"; break;
                case app::SettingsStep::ColumnWidths: out << "[ColWidths]"; break;
                case app::SettingsStep::Lists: out << "[lists]"; break;
                }
            }
            return out;
        };
        QCOMPARE(names(app::SettingsLoadOrder()), load);
        QCOMPARE(names(app::SettingsSaveOrder()), save);
        // The whole sequences: those orders, then any key of the window they do not name, each
        // once (a save leaves out the keys that are never written).
        for (bool saving : {false, true}) {
            const std::vector<app::SettingsOrderItem> all =
                saving ? app::SettingsSaveSequence() : app::SettingsLoadSequence();
            const QStringList documented = saving ? save : load;
            QCOMPARE(names(all).mid(0, documented.size()), documented);
            for (size_t i = 0; i < platform::kSettings.size(); ++i) {
                const platform::SettingKey& k = platform::kSettings[i];
                const bool expected = k.owner == platform::SettingOwner::Form && (k.written || !saving);
                QCOMPARE(names(all).count(k.key), expected ? 1 : 0);
            }
        }

        // The loop writes in that order: a new file lists each section's keys as saved.
        make().reset();
        const ProfileFile f(ini());
        for (const char* section : {"Common", "Image", "File"}) {
            QStringList expected;
            for (const QString& key : names(app::SettingsSaveSequence()))
                if (const auto* k = std::find_if(platform::kSettings.begin(), platform::kSettings.end(),
                                                 [&](const auto& k) { return key == k.key; });
                    k != platform::kSettings.end() && QByteArray(k->section) == section)
                    expected << key;
            QCOMPARE(f.keys(section), expected);
        }
    }

    // Every toggle of the table, whatever it is: its menu item and its button invert the value
    // and keep each other in step, and the value comes back from the settings file.
    void everyToggleKeepsItsControlsInStepAndIsSaved()
    {
        for (const TMainForm::TToggle& t : TMainForm::Toggles()) {
            if (t.item == app::MenuId::None)
                continue;
            const char* name = Key(t.setting).key;
            QFile::remove(ini());
            bool on = false;
            {
                auto form = make();
                QAction* item = form->menus().action(t.item);
                const bool before = form->flag(t.setting);
                QVERIFY2(item->isChecked() == before, name);
                item->trigger();
                on = form->flag(t.setting);
                QVERIFY2(on == !before && item->isChecked() == on, name);
                if (t.button != app::ToolId::None) {
                    QToolButton* button = form->toolbar()->button(t.button);
                    QVERIFY2(button->isChecked() == on, name);
                    button->click();
                    QVERIFY2(form->flag(t.setting) == before && item->isChecked() == before, name);
                    button->click();
                    QVERIFY2(form->flag(t.setting) == on && button->isChecked() == on, name);
                }
            }
            auto again = make();
            QVERIFY2(again->flag(t.setting) == on, name);
            QVERIFY2(again->menus().action(t.item)->isChecked() == on, name);
        }
    }

    void viewStyleIsRememberedAndDetailsWaits()
    {
        {
            auto form = make();
            QCOMPARE(form->fileList()->ViewStyle(), browser::vsReport);
            form->SetThumbnails(true);
            QCOMPARE(form->fileList()->ViewStyle(), browser::vsThumbnail);
        }
        QCOMPARE(ProfileFile(ini()).readString("File", "ViewStyle"), QStringLiteral("1"));
        {
            auto form = make();
            QCOMPARE(form->fileList()->ViewStyle(), browser::vsThumbnail);
            QVERIFY(form->menus().action(app::MenuId::ThumbnailsItem)->isChecked());
            QVERIFY(form->toolbar()->button(app::ToolId::ThumbnailsBtn)->isChecked());
            // Details, which chooses between the row views, waits while thumbnails show.
            QVERIFY(!form->menus().action(app::MenuId::DetailsItem)->isEnabled());
            form->SetDetails(false);
            QCOMPARE(form->fileList()->ViewStyle(), browser::vsThumbnail);
            form->SetThumbnails(false);
            QCOMPARE(form->fileList()->ViewStyle(), browser::vsList);
            QVERIFY(form->menus().action(app::MenuId::DetailsItem)->isEnabled());
        }
        QCOMPARE(ProfileFile(ini()).readString("File", "ViewStyle"), QStringLiteral("0"));
        QCOMPARE(make()->fileList()->ViewStyle(), browser::vsList);
    }

    void whatIsWrittenReadsBackAndTheUnknownSurvives()
    {
        QDir(dir_->path()).mkdir("pics");
        const QByteArray text =
            "; kept comment\n[Common]\nFullScreenStartUp=0\nCloseOnEscape=0\nFlatButtons=0\nShowHS=1\nWDiv=201\n"
            "HDiv=99\nRepeatSlideShow=0\nCharset=0x00CC\nPureCmdStart=1\nExts=*.png;\nBkColor=0x000000FF\n"
            "FsColor=65280\nAdvEnabled=1\nPropChanges=0\nMyOwnKey=stays\n"
            "[Image]\nStretchImage=1\nAnimateGIFs=2\nSlideShowInterval=-5\nCenterImage=0\nAutoSizeImage=0\n"
            "TileImage=1\nPNGInterlaced=1\nTIFFCompression=300\nJPEGQuality=55\nJPEGSmooth=7\nFS_StretchImage=1\n"
            "FS_AutoSizeImage=1\nFS_TileImage=1\nRandomOrder=1\n"
            "[File]\nLastDir=" +
            dir_->filePath("pics").toUtf8() +
            "\nVisibleFileBrowser=0\nVisibleToolBar=0\n"
            "VisibleStatusbar=0\nSortBy=7\nInvertSort=1\nDetails=0\nCvtType=5\n"
            "[ColWidths]\nclName=210\n[Translator]\nnote=mine\n"
            "[CustomFilters]\nzz=Second \xE2\x80\xA2 *.png\na=First \xE2\x80\xA2 *.jpg\n"
            "[Programs]\n5=Gimp \xE2\x80\xA2 gimp %1\n[QuickFilterHistory]\nq=*.gif\n";
        put(ini(), text);
        auto form = make();
        QCOMPARE(form->flag(Setting::AnimateGIFs), true);
        QCOMPARE(form->value(Setting::TIFFCompression), 44);
        QCOMPARE(std::uint32_t(form->value(Setting::SlideShowInterval)), 0xFFFFFFFBu); // weeks, as unsigned
        QCOMPARE(form->slideTimer()->interval(), INT_MAX);
        QCOMPARE(form->value(Setting::Charset), 0xCC);
        QCOMPARE(form->flag(Setting::TileImage), true); // read after Auto Size, which was off
        QCOMPARE(form->Directory(), dir_->filePath("pics"));
        QCOMPARE(form->browsePanel()->isVisibleTo(form.get()), false);
        QCOMPARE(form->toolbar()->isVisibleTo(form.get()), false);
        QCOMPARE(form->statusBar()->isVisibleTo(form.get()), false);
        QCOMPARE(form->viewPanel()->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(form->customFilters(),
                 QStringList({QString::fromUtf8("Second \u2022 *.png"), QString::fromUtf8("First \u2022 *.jpg")}));
        form.reset();

        const ProfileFile f(ini());
        const QByteArray out = get(ini());
        QVERIFY(out.startsWith("; kept comment\n[Common]\n"));
        for (const char* line :
             {"AnimateGIFs=1\n", "SlideShowInterval=-5\n", "TIFFCompression=44\n", "BkColor=255\n", "Charset=0x00CC\n",
              "PureCmdStart=1\n", "MyOwnKey=stays\n", "SortBy=7\n", "WDiv=201\n", "[Translator]\nnote=mine\n"})
            QVERIFY2(out.contains(line), line);
        QCOMPARE(f.readInteger("ColWidths", "clName", 0), 210);
        QCOMPARE(f.keys("CustomFilters"), QStringList({"0", "1"}));
        QCOMPARE(f.readString("CustomFilters", "0"), QString::fromUtf8("Second \u2022 *.png"));
        QCOMPARE(f.keys("Programs"), QStringList({"0"}));
        QCOMPARE(f.readString("QuickFilterHistory", "0"), QString("*.gif"));

        // A second start reads exactly what the first one wrote and writes it back the same.
        auto content = [](const ProfileFile& p) {
            QMap<QString, QList<std::pair<QString, QString>>> all;
            for (const QString& section : p.sections())
                all[section] = p.entries(section);
            return all;
        };
        const auto first = content(f);
        make().reset();
        QCOMPARE(content(f), first);
    }

    // The placement, the settings, the column widths, the lists and the bookmarks are read key by
    // key from one parse of the file.
    void startUpOpensTheSettingsFileOnce()
    {
        put(ini(), "[Common]\nShowHS=1\nWDiv=201\n[Image]\nJPEGQuality=90\n[File]\nSortBy=3\n"
                   "[ColWidths]\nclName=210\n[Placement]\nShowCmd=1\nNormPos=10,10,700,500\n"
                   "[Bookmarks]\nItem_0=/b0\nItem_1=/b1\n[QuickFilterHistory]\n0=*.gif\n");
        QVERIFY(WaitPastLastChange(ini()));
        OpenCount opens(ini());
        QVERIFY(opens.valid());
        auto form = make();
        QCOMPARE(opens.take(), 1);
        QCOMPARE(form->value(Setting::WDiv), 201);
        QCOMPARE(form->value(Setting::JPEGQuality), 90);
        QCOMPARE(form->fileList()->columnWidth(browser::clName), 210);
        QCOMPARE(form->bmManager()->items(), QStringList({"/b0", "/b1"}));
        QCOMPARE(form->quickFilterHistory(), QStringList({"*.gif"}));
    }

    void autoSizeSwitchesTileOffOnlyWhenOn()
    {
        auto form = make();
        form->SetTile(true);
        form->SetAutoSize(false);
        QCOMPARE(form->flag(Setting::TileImage), true);
        form->SetAutoSize(true);
        QCOMPARE(form->flag(Setting::TileImage), false);
        form->SetTile(true);
        QCOMPARE(form->flag(Setting::AutoSizeImage), true);
    }

    void bookmarks()
    {
        QByteArray text = "[Bookmarks]\nItem_20=/beyond\nItem_5=\n";
        for (int i = 19; i >= 0; --i)
            if (i != 5)
                text += "Item_" + QByteArray::number(i) + "=/b" + QByteArray::number(i) + "\n";
        put(ini(), text);
        auto form = make();
        QStringList expected;
        for (int i = 0; i < 20; ++i)
            if (i != 5)
                expected.append(QString("/b%1").arg(i));
        QCOMPARE(form->bmManager()->items(), expected);
        // After loading the list appends again; a known path moves to the end.
        form->bmManager()->Add("/b0");
        QCOMPARE(form->bmManager()->items().last(), QString("/b0"));
        QCOMPARE(form->bmManager()->items().size(), 19);
        // The Bookmarks menu numbers its items 1 to 9, then A.
        QStringList captions;
        for (const QAction* a : form->menus().menu(app::MenuId::BookmarksMenu)->actions())
            if (a->text().contains(" /"))
                captions.append(a->text());
        QCOMPARE(captions.size(), 19);
        QCOMPARE(captions.at(0), QString("&1 /b1"));
        QCOMPARE(captions.at(9), QString("&A /b11"));
        form.reset();
        const ProfileFile f(ini());
        QCOMPARE(f.keys("Bookmarks").size(), 19);
        QCOMPARE(f.readString("Bookmarks", "Item_0"), QString("/b1"));
        QCOMPARE(f.readString("Bookmarks", "Item_18"), QString("/b0"));
        QVERIFY(!f.hasKey("Bookmarks", "Item_20"));
    }

    void switches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("slide");
        QTest::addColumn<bool>("noSave");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("none") << QStringList() << false << false << false;
        QTest::newRow("/s") << QStringList({".", "/s"}) << true << false << false;
        QTest::newRow("/S is no switch") << QStringList({".", "/S"}) << false << false << false;
        QTest::newRow("/ds") << QStringList({".", "/ds"}) << false << true << false;
        QTest::newRow("switch first") << QStringList({"/ds", "/m"}) << false << true << true;
        QTest::newRow("/M is no switch") << QStringList({".", "/M"}) << false << false << false;
    }
    void switches()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, slide);
        QFETCH(bool, noSave);
        QFETCH(bool, maximized);
        auto form = make(args);
        QCOMPARE(form->slideShowRequested(), slide);
        QCOMPARE(form->noSaveOnExit(), noSave);
        QCOMPARE(bool(form->windowState() & Qt::WindowMaximized), maximized);
    }

    void hasSwitchLooksOnlyAfterTheProgramName()
    {
        QVERIFY(!app::HasSwitch({"/s"}, "/s"));
        QVERIFY(!app::HasSwitch({}, "/s"));
        QVERIFY(app::HasSwitch({"zorvex", "x.jpg", "/s"}, "/s"));
    }

    void withDsNothingAtAllIsWritten()
    {
        make({"/ds"}).reset();
        QVERIFY(!QFile::exists(ini()));
        put(ini(), "[Common]\nWDiv=300\n[Placement]\nShowCmd=1\n");
        auto form = make({dir_->path(), "/ds"});
        form->SetStretch(true);
        form->bmManager()->Add(dir_->path());
        form->resize(333, 222);
        form.reset();
        QCOMPARE(get(ini()), QByteArray("[Common]\nWDiv=300\n[Placement]\nShowCmd=1\n"));
    }

    void quitQuietlySavesNothing()
    {
        auto form = make();
        form->QuitQuietly();
        QVERIFY(form->quietExit());
        QVERIFY(!form->isVisible());
        form.reset();
        QVERIFY(!QFile::exists(ini()));
        QCoreApplication::processEvents(); // the queued quit finds no running loop
    }

    void pureCmdStartHidesTheBrowserForAFolder()
    {
        QDir(dir_->path()).mkdir("given");
        put(ini(), "[Common]\nPureCmdStart=1\n");
        auto form = make({dir_->filePath("given")});
        QCOMPARE(form->Directory(), dir_->filePath("given"));
        QCOMPARE(form->flag(Setting::VisibleFileBrowser), false);
        QCOMPARE(form->windowTitle(), QString("Zorvex - ") + dir_->filePath("given"));
        form.reset();
        const ProfileFile f(ini());
        for (const char* key : {"VisibleFileBrowser", "VisibleToolBar", "VisibleStatusbar"})
            QCOMPARE(f.readInteger("File", key, 9), 0);
        QCOMPARE(f.readString("File", "LastDir"), dir_->filePath("given"));
    }

    void aPathThatNamesNothingLeavesLastDir_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::newRow("missing") << "nothing/here";
        QTest::newRow("empty") << "";
        QTest::newRow("text file that is no picture") << "notes.txt";
    }
    void aPathThatNamesNothingLeavesLastDir()
    {
        QFETCH(QString, arg);
        QDir(dir_->path()).mkdir("last");
        put(dir_->filePath("notes.txt"), "hello");
        put(ini(), "[File]\nLastDir=" + dir_->filePath("last").toUtf8() + "\n");
        auto form = make({arg.isEmpty() ? arg : dir_->filePath(arg)});
        QCOMPARE(form->Directory(), dir_->filePath("last"));
    }

    void aReadOnlySettingsFileShowsTheErrorAndLosesNothing()
    {
        const QByteArray text = "[Common]\nWDiv=10\n[Theirs]\nk=v\n[Bookmarks]\nItem_0=/x\n";
        put(ini(), text);
        QVERIFY(QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        auto form = make();
        form->show();
        QString shown;
        QTimer::singleShot(0, this, [&shown] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            auto* box = qobject_cast<widgets::TMessageForm*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->windowTitle() + ": " + box->message();
            QTest::mouseClick(box->button(widgets::mbOK), Qt::LeftButton);
        });
        form.reset(); // the program still ends
        QCOMPARE(shown, QString("Error: Unable to write to %1").arg(ini()));
        QCOMPARE(get(ini()), text);
        QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void placement_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QRect>("geometry"); // null: not applied
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << QByteArray("ShowCmd=1\nNormPos=40,50,440,350\n") << QRect(40, 50, 400, 300) << false;
        QTest::newRow("maximized") << QByteArray("ShowCmd=3\nNormPos=40,50,440,350\n") << QRect(40, 50, 400, 300)
                                   << true;
        QTest::newRow("minimized starts normal")
            << QByteArray("ShowCmd=2\nNormPos=40,50,440,350\n") << QRect(40, 50, 400, 300) << false;
        QTest::newRow("other dpi") << QByteArray("PixelsPerInch=1\nNormPos=40,50,440,350\n") << QRect() << false;
        QTest::newRow("left not below right") << QByteArray("NormPos=440,50,40,350\n") << QRect() << false;
        QTest::newRow("no position keys") << QByteArray("ShowCmd=1\n") << QRect() << false;
    }
    void placement()
    {
        QFETCH(QByteArray, section);
        QFETCH(QRect, geometry);
        QFETCH(bool, maximized);
        put(ini(), "[Placement]\n" + section);
        auto form = make();
        if (!geometry.isNull())
            QCOMPARE(form->geometry(), geometry);
        else
            QVERIFY(form->geometry() != QRect(40, 50, 400, 300) && form->geometry() != QRect(440, 50, -400, 300));
        QCOMPARE(bool(form->windowState() & Qt::WindowMaximized), maximized);
        QVERIFY(!(form->windowState() & Qt::WindowMinimized));
    }

    void placementIsSavedAndRestored()
    {
        {
            auto form = make();
            form->setGeometry(60, 70, 500, 400);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->setGeometry(60, 70, 500, 400);
        }
        const ProfileFile f(ini());
        QCOMPARE(f.readString("Placement", "NormPos"), QString("60,70,560,470"));
        QCOMPARE(f.readInteger("Placement", "ShowCmd", 0), 1);
        QVERIFY(f.hasKey("Placement", "PixelsPerInch"));
        QCOMPARE(make()->geometry(), QRect(60, 70, 500, 400));
    }

    void exitItemCloses()
    {
        auto form = make();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->menus().action(app::MenuId::ExitItem)->trigger();
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!form->menus().action(app::MenuId::SaveLocalesItem)->isVisible());
    }

    void saveLocaleStringsWritesTheChosenFile()
    {
        auto form = make();
        const QString lng = dir_->filePath("fr.lng");
        QString folder, suffix;
        // Whatever it finds, the closure ends the dialog, so a failure cannot leave it open.
        QTimer::singleShot(0, this, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            folder = dlg->directory().absolutePath();
            suffix = dlg->defaultSuffix();
            dlg->selectFile(lng.chopped(4)); // the extension comes from the default suffix
            QMetaObject::invokeMethod(dlg, "accept");
            if (dlg->isVisible())
                dlg->reject();
        });
        form->menus().action(app::MenuId::SaveLocalesItem)->trigger();
        QCOMPARE(folder, QDir(dir_->path()).absolutePath());
        QCOMPARE(suffix, QString("lng"));
        const ProfileFile f(lng);
        QCOMPARE(f.keys("Strings").size(), 120);
        QCOMPARE(f.readString("Strings", "53"), QString("E&xit"));

        QFile::remove(lng);
        QTimer::singleShot(0, this, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                QTest::keyClick(w, Qt::Key_Escape);
        });
        form->menus().action(app::MenuId::SaveLocalesItem)->trigger();
        QVERIFY(!QFile::exists(lng)); // cancelled: nothing written
    }

    void expandToLongPath_data()
    {
        QTest::addColumn<QString>("path"); // relative to the fixture folder, "~" for it
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "~/Pics/Holiday.JPG"
                               << "~/Pics/Holiday.JPG";
        QTest::newRow("case fixed") << "~/pics/holiday.jpg"
                                    << "~/Pics/Holiday.JPG";
        QTest::newRow("missing file names nothing") << "~/Pics/none.jpg"
                                                    << "";
        QTest::newRow("missing folder names nothing") << "~/nope/Holiday.JPG"
                                                      << "";
        QTest::newRow("trailing slash") << "~/Pics/"
                                        << "~/Pics/";
        QTest::newRow("no slash") << "Holiday.JPG"
                                  << "Holiday.JPG";
        QTest::newRow("relative") << "Pics/holiday.jpg"
                                  << "Pics/Holiday.JPG";
        QTest::newRow("relative, first part kept") << "pics/holiday.jpg"
                                                   << "pics/Holiday.JPG";
        QTest::newRow("dots stay") << "~/Pics/../Pics/./Holiday.JPG"
                                   << "~/Pics/../Pics/./Holiday.JPG";
    }
    void expandToLongPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QDir(dir_->path()).mkdir("Pics");
        put(dir_->filePath("Pics/Holiday.JPG"), "x");
        path.replace("~", dir_->path());
        expected.replace("~", dir_->path());

        QCOMPARE(app::ExpandToLongPath(path), expected);
    }

    void fileFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("file") << "/a/b/c.jpg"
                              << "/a/b";
        QTest::newRow("at the root") << "/c.jpg"
                                     << "/";
        QTest::newRow("after two slashes") << "//c.jpg"
                                           << "//";
        QTest::newRow("bare name") << "c.jpg"
                                   << "";
    }
    void fileFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(app::FileFolder(path), folder);
    }
};

int main(int argc, char** argv)
{
    // Nothing here may reach the user's own configuration.
    QTemporaryDir xdg;
    qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
    QApplication app(argc, argv);
    TestMainForm t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainform_startup.moc"
