// The options dialog as the main window runs it: every caller opens it on its sheet, OK applies
// each kind of option through the window's setters and the settings file holds them after exit,
// and the "&Run With" commands of the file list.
#include "Fixture.h"

#include "app/FilterCommands.h"
#include "codec/Colour.h"
#include "imaging/BitmapGraphic.h"
#include "app/MainLayout.h"
#include "app/OptionsCommands.h"
#include "app/SlideShow.h"
#include "app/StatusBar.h"
#include "browser/QuickFileList.h"
#include "config/AboutForm.h"
#include "config/OptionsForm.h"
#include "config/VersionInfo.h"
#include "desktop/Associations.h"
#include "imaging/CrPanel.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

using app::MenuId;
using platform::Setting;

class TestOptionsCommands : public QObject {
    Q_OBJECT
    QTemporaryDir pics_;
    QTemporaryDir home_; // the registry store and the desktop's files of this run

    std::unique_ptr<app::TMainForm> make(const QString& ini = {})
    {
        return MakeMainForm({pics_.path(), QStringLiteral("/ds")}, ini);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(MakePictureFolder(pics_));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath("data")));
    }

    // Each caller's sheet; code 0 shows the one active at the last OK.
    void callersOpenTheirSheet_data()
    {
        QTest::addColumn<int>(
            "caller"); // 0 menu item, 1 toolbar button, 2 Edit Custom Filters, 3 Configure Programs, 4 ShowOptions
        QTest::addColumn<int>("sheet");
        QTest::newRow("Options item at start") << 0 << int(config::osGeneral);
        QTest::newRow("Edit Custom Filters") << 2 << int(config::osCustomFilters);
        QTest::newRow("Options button after OK on Custom Filters") << 1 << int(config::osCustomFilters);
        QTest::newRow("Configure Programs") << 3 << int(config::osPrograms);
        QTest::newRow("Options item after OK on Programs") << 0 << int(config::osPrograms);
        QTest::newRow("the conversion dialog's Options button") << 4 << int(config::osConversion);
    }
    void callersOpenTheirSheet()
    {
        QFETCH(int, caller);
        QFETCH(int, sheet);
        auto form = make();
        int shown = -1;
        WhenShown<config::TOptionsForm>(this, [&](config::TOptionsForm& dlg) {
            shown = dlg.ActiveSheet();
            dlg.OkBtn()->click();
        });
        const auto& menus = form->menus();
        switch (caller) {
        case 0: menus.action(MenuId::OptionsItem)->trigger(); break;
        case 1: form->toolbar()->button(app::ToolId::OptionsBtn)->click(); break;
        case 2: menus.action(MenuId::EditFiltersItem)->trigger(); break;
        case 3: menus.action(MenuId::ConfigureProgramsItem)->trigger(); break;
        default: QVERIFY(app::ShowOptions(*form, config::osConversion)); break;
        }
        QCOMPARE(shown, sheet);
    }

    // A sample of every kind of control, applied through the setters and written at exit.
    void okAppliesAndTheFileKeepsIt()
    {
        auto form = MakeMainForm({pics_.path()});
        const QString ini = form->SettingsFileName();
        WhenShown<config::TOptionsForm>(this, [&](config::TOptionsForm& dlg) {
            dlg.pages()->setCurrentIndex(0);
            dlg.IntervalEdit()->setText(QStringLiteral("50"));
            dlg.RandomCB()->setChecked(true);
            dlg.FlatButtonsCB()->setChecked(false);
            dlg.CloseOnEscapeCB()->setChecked(false);
            dlg.ColorManagementCB()->setChecked(false);
            dlg.BkColorBtn()->setValue(255);
            dlg.FullScreenBtn()->setValue(65280);
            dlg.ExtEdit()->setText(QStringLiteral("*.png;"));
            dlg.CompressionCombo()->setCurrentIndex(5);
            dlg.QualityTrackBar()->setValue(33);
            dlg.FiltersSheet()->editor = [](QWidget*, const QString&, QString& n, QString& v) {
                n = QStringLiteral("Pngs");
                v = QStringLiteral("*.png");
                return true;
            };
            dlg.FiltersSheet()->addBtn()->click();
            dlg.ProgramsSheet()->editor = [](QWidget*, const QString&, QString& n, QString& v) {
                n = QStringLiteral("Viewer");
                v = QStringLiteral("/usr/bin/my viewer=1");
                return true;
            };
            dlg.ProgramsSheet()->addBtn()->click();
            dlg.OkBtn()->click();
        });
        QVERIFY(form->ShowOptions(config::osGeneral));

        QCOMPARE(form->slideTimer()->interval(), 50);
        QVERIFY(form->menus().action(MenuId::RandomOrderItem)->isChecked());
        QVERIFY(!form->toolbar()->flat());
        QCOMPARE(form->imgPanel()->TIFFCompression(), imaging::TCrTIFFCompression(5));
        QCOMPARE(form->imgPanel()->JPEGQuality(), 33);
        QCOMPARE(form->text(Setting::Exts), QStringLiteral("*.png;"));
        QTRY_VERIFY(form->fileList()->FindItem(QStringLiteral("d.bmp")) < 0);
        QVERIFY(form->fileList()->FindItem(QStringLiteral("c.png")) >= 0);
        QCOMPARE(form->viewPanel()->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(form->filters()->CustomItems().size(), 1);
        QCOMPARE(form->filters()->CustomItems().at(0)->text(), QStringLiteral("Pngs"));
        QVERIFY(!form->flag(Setting::CloseOnEscape));
        QVERIFY(!imaging::DisplayColours().Managed); // pictures read from now on show as stored

        form.reset(); // the settings are written as the window goes
        const platform::ProfileFile back(ini);
        const struct {
            Setting s;
            int v;
        } keys[] = {
            {Setting::SlideShowInterval, 50}, {Setting::RandomOrder, 1},  {Setting::FlatButtons, 0},
            {Setting::CloseOnEscape, 0},      {Setting::BkColor, 255},    {Setting::FsColor, 65280},
            {Setting::TIFFCompression, 5},    {Setting::JPEGQuality, 33}, {Setting::ColorManagement, 0},
        };
        for (auto k : keys)
            QCOMPARE(platform::ReadSetting(back, k.s), k.v);
        QCOMPARE(platform::ReadText(back, Setting::Exts), QStringLiteral("*.png;"));
        QCOMPARE(platform::ReadStringList(back, QStringLiteral("CustomFilters")),
                 QStringList{QStringLiteral("Pngs \u2022 *.png")});
        QCOMPARE(platform::ReadStringList(back, QStringLiteral("Programs")),
                 QStringList{QStringLiteral("Viewer \u2022 /usr/bin/my viewer=1")});
    }

    // Switching colour management off in the dialog shows the open picture as stored at once.
    void colorManagementSwitchReopensThePicture()
    {
        codec::Bitmap stored;
        QVERIFY(stored.allocate(8, 8, 24));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 24; ++x)
                stored.row(y)[x] = std::uint8_t(40 + 20 * (x % 3) + 10 * y);
        stored.colours.icc = codec::detail::adobeRgbProfile();
        const QString file = pics_.filePath(QStringLiteral("adobe.png"));
        QCOMPARE(codec::writepngfile(file.toUtf8(), 24, false, false, stored), codec::kOk);
        auto form = make();
        QVERIFY(form->OpenImage(file));
        const auto shown = [&] {
            return imaging::ImageOfBitmap(form->imgPanel()->Picture().bitmap()->bitmap()).copy();
        };
        const QImage storedImage = imaging::ImageOfBitmap(stored).copy();
        QVERIFY(shown() != storedImage);
        config::TOptionsValues v = form->OptionsValues();
        v.colorManagement = false;
        form->ApplyOptions(v);
        QCOMPARE(shown(), storedImage);
        v.colorManagement = true;
        form->ApplyOptions(v);
        QVERIFY(shown() != storedImage);
        QFile::remove(file);
    }

    void cancelAppliesNothing()
    {
        auto form = make();
        const config::TOptionsValues before = form->OptionsValues();
        WhenShown<config::TOptionsForm>(this, [&](config::TOptionsForm& dlg) {
            dlg.IntervalEdit()->setText(QStringLiteral("700"));
            dlg.ShowHiddensCB()->setChecked(true);
            dlg.CancelBtn()->click();
        });
        QVERIFY(!form->ShowOptions(config::osGeneral));
        QCOMPARE(form->OptionsValues(), before);
        QCOMPARE(form->slideTimer()->interval(), before.slideInterval);
    }

    void runWithMenuAndAMissingProgram()
    {
        auto form = make();
        form->SetPrograms({QStringLiteral("Broken|tool \u2022 /no/such/editor")});
        form->fileList()->SelectItem(form->fileList()->FindItem(QStringLiteral("c.png")));
        QMenu* runWith = form->menus().menu(MenuId::RunWithItem);
        form->RebuildRunWithMenu();
        QStringList shown;
        for (QAction* a : runWith->actions())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(shown, (QStringList{"&Associated program", "-", "Broken", "-", "&Configure Programs..."}));
        QVERIFY(form->menus().action(MenuId::AssoProgramItem)->isEnabled());
        runWith->actions().at(2)->trigger();
        QVERIFY(form->statusPanels()->text(0).contains(QStringLiteral("/no/such/editor")));
        QVERIFY(form->statusPanels()->bold());
    }

    // Two double clicks on "Version" bring the build's label back; the icon shows the credits.
    void aboutToggles()
    {
        config::TAboutForm about(QStringLiteral(ZORVEX_BUILD "/zorvex"));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const QString label = about.VersionLabel()->text();
        QVERIFY(!label.isEmpty());
        QTest::mouseDClick(about.VersionCaption(), Qt::LeftButton);
        QCOMPARE(about.VersionLabel()->text(), config::FileVersionOf(QStringLiteral(ZORVEX_BUILD "/zorvex")));
        QVERIFY(about.VersionLabel()->text() != label);
        QTest::mouseDClick(about.VersionCaption(), Qt::LeftButton);
        QCOMPARE(about.VersionLabel()->text(), label);
        QVERIFY(!about.CreditsPanel()->isVisible());
        QTest::mouseDClick(about.ProgramIcon(), Qt::LeftButton);
        QVERIFY(about.CreditsPanel()->isVisible());
        QTest::mouseDClick(about.ProgramIcon(), Qt::LeftButton);
        QVERIFY(!about.CreditsPanel()->isVisible());
        // A file without version facts gives an empty line.
        config::TAboutForm bare(QStringLiteral("/etc/hostname"));
        QTest::mouseDClick(bare.VersionCaption(), Qt::LeftButton);
        QVERIFY(bare.VersionLabel()->text().isEmpty());
    }
    // Last: it leaves Associations as the remembered sheet.
    // The sheet shows the store's states; OK registers the newly ticked rows.
    void associationsRegistered()
    {
        auto form = make();
        const QString exe = QCoreApplication::applicationFilePath();
        platform::Registry reg(platform::Registry::DefaultFileName());
        QVERIFY(reg.fileName().startsWith(home_.path()));
        bool enabled = false;
        WhenShown<config::TOptionsForm>(this, [&](config::TOptionsForm& dlg) {
            enabled = dlg.FileTypesLB()->isEnabled();
            dlg.FileTypesLB()->item(1)->setCheckState(Qt::Checked); // GIF
            dlg.OkBtn()->click();
        });
        QVERIFY(form->ShowOptions(config::osAssociations));
        QVERIFY(enabled);
        const std::array<bool, 8> states = desktop::ReadAssociations(reg, exe);
        QVERIFY(states[1]);
        QVERIFY(!states[0]);
        // The next opening shows the row ticked.
        bool ticked = false;
        WhenShown<config::TOptionsForm>(this, [&](config::TOptionsForm& dlg) {
            ticked = dlg.FileTypesLB()->item(1)->checkState() == Qt::Checked;
            dlg.CancelBtn()->click();
        });
        form->ShowOptions(config::osAssociations);
        QVERIFY(ticked);
    }
};

QTEST_MAIN(TestOptionsCommands)
#include "tst_options.moc"
