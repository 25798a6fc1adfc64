// The main window's side of the options dialog, the "&Run With" submenu and the About box: the
// values handed to the dialog, applying what comes back, and the items that open them.
#include "app/OptionsCommands.h"

#include "app/FilterCommands.h"
#include "app/Main.h"
#include "app/SlideShow.h"
#include "app/StatusBar.h"
#include "browser/QuickFileList.h"
#include "config/AboutForm.h"
#include "config/OptionsForm.h"
#include "config/ProgramsForm.h"
#include "config/RunWith.h"
#include "desktop/Associations.h"
#include "imaging/CrPanel.h"
#include "platform/DirReader.h"
#include "platform/Registry.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

namespace app {

static_assert(desktop::kAssocTypeCount == int(config::kAssociationTexts.size()));

bool ShowOptions(TMainForm& form, int page) { return form.ShowOptions(page); }

config::TOptionsValues TMainForm::OptionsValues() const
{
    config::TOptionsValues v;
    v.slideInterval = value(Setting::SlideShowInterval);
    v.repeat = flag(Setting::RepeatSlideShow);
    v.random = flag(Setting::RandomOrder);
    v.bkColor = value(Setting::BkColor);
    v.fsColor = value(Setting::FsColor);
    v.center = flag(Setting::CenterImage);
    v.fullScreenStartUp = flag(Setting::FullScreenStartUp);
    v.closeOnEscape = flag(Setting::CloseOnEscape);
    v.flatButtons = flag(Setting::FlatButtons);
    v.showHidden = flag(Setting::ShowHS);
    v.exts = text(Setting::Exts);
    v.pngInterlaced = flag(Setting::PNGInterlaced);
    v.tiffCompression = value(Setting::TIFFCompression);
    v.jpegQuality = value(Setting::JPEGQuality);
    v.jpegSmooth = value(Setting::JPEGSmooth);
    v.colorManagement = flag(Setting::ColorManagement);
    return v;
}

void TMainForm::ApplyOptions(const config::TOptionsValues& v)
{
    // The dialog's order; each step acts only on a changed value.
    if (store(Setting::SlideShowInterval, v.slideInterval))
        SlideShow->setInterval(std::uint32_t(v.slideInterval));
    if (store(Setting::RepeatSlideShow, v.repeat))
        SlideShow->setRepeat(v.repeat);
    SetRandomOrder(v.random);
    if (value(Setting::BkColor) != v.bkColor)
        SetBkColor(v.bkColor);
    SetCenter(v.center);
    SetFlatButtons(v.flatButtons);
    SetShowHidden(v.showHidden);
    SetMask(v.exts);
    if (store(Setting::PNGInterlaced, v.pngInterlaced))
        ImgPanel->SetPNGInterlaced(v.pngInterlaced);
    if (store(Setting::TIFFCompression, v.tiffCompression))
        ImgPanel->SetTIFFCompression(imaging::TCrTIFFCompression(v.tiffCompression));
    if (store(Setting::JPEGQuality, v.jpegQuality))
        ImgPanel->SetJPEGQuality(v.jpegQuality);
    if (store(Setting::JPEGSmooth, v.jpegSmooth))
        ImgPanel->SetJPEGSmooth(v.jpegSmooth);
    if (store(Setting::ColorManagement, v.colorManagement))
        SetColorManagement(v.colorManagement);
    // Only stored: read where they are used.
    settings_.set(Setting::FullScreenStartUp, v.fullScreenStartUp);
    settings_.set(Setting::CloseOnEscape, v.closeOnEscape);
    settings_.set(Setting::FsColor, v.fsColor);
}

bool TMainForm::ShowOptions(int page)
{
    config::TOptionsValues v = OptionsValues();
    QStringList filters = CustomFilters;
    QStringList programs = Programs;
    platform::Registry registry(platform::Registry::DefaultFileName());
    const QString exe = QCoreApplication::applicationFilePath();
    const config::TAssociationStates initial = desktop::ReadAssociations(registry, exe);
    config::TAssociationStates checked = initial;
    if (!config::ShowOptionsDialog(this, page, v, filters, programs, &checked))
        return false;
    // The association pass comes before the lists and the options; a value the store cannot
    // take ends the taking over there, with its message.
    try {
        if (desktop::ApplyAssociations(registry, exe, initial, checked, desktop::TDesktopFiles::ForUser()))
            RefreshDirItemClick();
    } catch (const desktop::ERegistryError& e) {
        widgets::MessageDlg(this, QString::fromUtf8(e.what()), widgets::TMsgDlgType::mtError, widgets::mbOK);
        return false;
    }
    CustomFilters = filters;
    Programs = programs;
    ApplyOptions(v);
    Filters->BuildCustomFilterItems();
    return true;
}

void TMainForm::RebuildRunWithMenu()
{
    config::RebuildRunWithMenu(Menus.menu(MenuId::RunWithItem), Menus.action(MenuId::RunWithSep), Programs,
                               [this](int index) { RunWithProgram(index); });
}

void TMainForm::RunWithProgram(int index)
{
    const QString error = config::RunWithProgram(Programs, index, SelectedFilePath());
    if (!error.isEmpty())
        showStatusFailure(tr("Cannot run %1: %2").arg(config::SplitProgramEntry(Programs.at(index)).command, error));
}

void TMainForm::OpenWithAssociatedProgram()
{
    const QString file = SelectedFilePath();
    if (!file.isEmpty() && !config::OpenWithAssociatedProgram(file))
        showStatusFailure(tr("No program opens %1").arg(platform::FileNameForDisplay(file)));
}

void TMainForm::showStatusFailure(const QString& text)
{
    // Panel 0 holds it, in bold like a failed load, until the status bar is next brought up to date.
    StatusTexts texts;
    for (int i = 0; i < int(texts.panel.size()); ++i)
        texts.panel[size_t(i)] = StatusBar->text(i);
    texts.panel[0] = text;
    texts.bold = true;
    StatusBar->setTexts(texts);
}

void TMainForm::AboutItemClick() { config::ShowAbout(this); }

void TMainForm::buildOptionsCommands()
{
    connect(Menus.action(MenuId::OptionsItem), &QAction::triggered, this,
            [this] { ShowOptions(config::osRemembered); });
    connect(Toolbar->button(ToolId::OptionsBtn), &QToolButton::clicked, this,
            [this] { ShowOptions(config::osRemembered); });
    // ShowOptions rebuilds the custom filter items after OK.
    connect(Menus.action(MenuId::EditFiltersItem), &QAction::triggered, this,
            [this] { ShowOptions(config::osCustomFilters); });
    connect(Menus.action(MenuId::ConfigureProgramsItem), &QAction::triggered, this,
            [this] { ShowOptions(config::osPrograms); });
    connect(Menus.action(MenuId::AssoProgramItem), &QAction::triggered, this, [this] { OpenWithAssociatedProgram(); });
    connect(Menus.action(MenuId::AboutItem), &QAction::triggered, this, [this] { AboutItemClick(); });
    // After the bookmark submenus, before the file commands are enabled.
    connect(Menus.menu(MenuId::FileListMenu), &QMenu::aboutToShow, this, [this] { RebuildRunWithMenu(); });
}

} // namespace app
