#include "app/Main.h"

#include "app/CommandLine.h"
#include "app/Common.h"
#include "config/Charset.h"
#include "config/LangStorage.h"
#include "config/MessageTable.h"
#include "widgets/MRUManager.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace app {

using config::MessageText;
using platform::ProfileFile;
using platform::ReadFlag;
using platform::ReadSetting;
using platform::ReadText;
using platform::WriteSetting;
using platform::WriteText;

TMainForm::TMainForm(const platform::TSettingsLocation& location, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), location_(location), arguments_(arguments), directory_(QDir::currentPath())
{
    setObjectName(QStringLiteral("MainForm"));
    buildControls();
    resize(960, 680); // the first size, until a stored placement says otherwise
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::buildControls()
{
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ToolPanel = new QWidget(central);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanel->setFixedHeight(34);
    column->addWidget(ToolPanel);

    MainSplitter = new QSplitter(Qt::Horizontal, central);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    MainSplitter->setHandleWidth(3);
    MainSplitter->setChildrenCollapsible(false);
    column->addWidget(MainSplitter, 1);

    BrowsePanel = new QWidget(MainSplitter);
    BrowsePanel->setObjectName(QStringLiteral("BrowsePanel"));
    BrowsePanel->setMinimumWidth(100);
    auto* browseLayout = new QVBoxLayout(BrowsePanel);
    browseLayout->setContentsMargins(0, 0, 0, 0);
    BrowseSplitter = new QSplitter(Qt::Vertical, BrowsePanel);
    BrowseSplitter->setObjectName(QStringLiteral("BrowseSplitter"));
    BrowseSplitter->setHandleWidth(4);
    BrowseSplitter->setChildrenCollapsible(false);
    browseLayout->addWidget(BrowseSplitter);
    FilePanel = new QWidget(BrowseSplitter);
    FilePanel->setObjectName(QStringLiteral("FilePanel"));
    FilePanel->setMinimumHeight(90);
    DirPanel = new QWidget(BrowseSplitter);
    DirPanel->setObjectName(QStringLiteral("DirPanel"));
    DirPanel->setMinimumHeight(90);
    BrowseSplitter->setStretchFactor(0, 1);
    BrowseSplitter->setStretchFactor(1, 0);

    ViewPanel = new QFrame(MainSplitter);
    ViewPanel->setObjectName(QStringLiteral("ViewPanel"));
    ViewPanel->setFrameShape(QFrame::StyledPanel);
    ViewPanel->setFrameShadow(QFrame::Sunken);
    ViewPanel->setMinimumWidth(100);
    ViewPanel->setAutoFillBackground(true);
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);
    setCentralWidget(central);

    // The pane sizes follow the user's drags only, so a hidden browser keeps its width.
    connect(MainSplitter, &QSplitter::splitterMoved, this, [this] { WDiv = BrowsePanel->width(); });
    connect(BrowseSplitter, &QSplitter::splitterMoved, this, [this] { HDiv = DirPanel->height(); });

    statusBar()->setObjectName(QStringLiteral("StatusBar"));

    QMenu* fileMenu = menuBar()->addMenu(MessageText(38));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    ExitItem = fileMenu->addAction(MessageText(53));
    ExitItem->setObjectName(QStringLiteral("ExitItem"));
    connect(ExitItem, &QAction::triggered, this, &TMainForm::ExitItemClick);
    BookmarksMenu = menuBar()->addMenu(MessageText(78));
    BookmarksMenu->setObjectName(QStringLiteral("BookmarksMenu"));
    QMenu* helpMenu = menuBar()->addMenu(MessageText(81));
    helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    SaveLocalesItem = helpMenu->addAction(QStringLiteral("Save Locale Strings..."));
    SaveLocalesItem->setObjectName(QStringLiteral("SaveLocalesItem"));
    SaveLocalesItem->setVisible(false); // a translator's command, reached by nothing in the menus
    connect(SaveLocalesItem, &QAction::triggered, this, &TMainForm::SaveLocalesItemClick);

    SlideTimer = new QTimer(this);
    SlideTimer->setObjectName(QStringLiteral("SlideTimer"));

    BmManager = new widgets::TMRUManager(this);
    BmManager->setObjectName(QStringLiteral("BmManager"));
    BmManager->Strings().Capacity = 20;
    BmManager->SetRecentMenu(BookmarksMenu);

    LangStorage = new config::TLangFormStorage(this);
    LangStorage->SetStoredProps(config::kMainFormStoredProps);
    LangStorage->SetStoredPropsIniSection(QStringLiteral("MainForm_Props"));
    LangStorage->SetMessagesIniSection(QStringLiteral("MainForm_Messages"));
    LangStorage->Loaded();
}

void TMainForm::FormCreate()
{
    // The placement first, so that the window opens where it was left.
    FormPlacement.IniFileName = SettingsFileName();
    FormPlacement.IniSection = QString::fromLatin1(platform::kPlacementSection);
    FormPlacement.RestoreFormPlacement(this);
    // Still to come with the picture panel: its hand cursor and the codec's second start.
    ApplyingSettings = true;
    LoadSettings();
    LoadBookmarks();
    ApplyingSettings = false;
    if (Charset != config::DEFAULT_CHARSET)
        applyNameListCharset();
    // A window left minimized opens normal.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Still to come with the file list, picture panel and filter menu: the list's read mode, the
    // view area's fill, the custom filter items and reading the folder into the list.
    UpdateAll();
    LayoutToolbar();
    if (FullScreenStartUp)
        FullScreenStart = true;
    // The command line's folder is no step of the navigation history.
    StartingUp = true;
    HandleCommandLine();
    if (FullScreenStart)
        runFullScreenStart();
    StartingUp = false;
    UpdateCaption();
}

void TMainForm::LoadSettings()
{
    const ProfileFile f(SettingsFileName());
    FullScreenStartUp = ReadFlag(f, Setting::FullScreenStartUp);
    CloseOnEscape = ReadFlag(f, Setting::CloseOnEscape);
    SetFlatButtons(ReadFlag(f, Setting::FlatButtons));
    SetShowHidden(ReadFlag(f, Setting::ShowHS));
    SetStretch(ReadFlag(f, Setting::StretchImage));
    SetAnimate(ReadFlag(f, Setting::AnimateGIFs));
    SlideShowInterval = std::uint32_t(ReadSetting(f, Setting::SlideShowInterval));
    // QTimer counts in int; an interval beyond that (weeks) is as good as never.
    SlideTimer->setInterval(int(std::min<std::uint32_t>(SlideShowInterval, INT_MAX)));
    SetCenter(ReadFlag(f, Setting::CenterImage));
    SetAutoSize(ReadFlag(f, Setting::AutoSizeImage));
    if (StretchImage)
        SetStretch(true);
    SetTile(ReadFlag(f, Setting::TileImage));
    WDiv = ReadSetting(f, Setting::WDiv);
    HDiv = ReadSetting(f, Setting::HDiv);
    applyPaneSizes();
    const QString lastDir = ReadText(f, Setting::LastDir);
    if (FolderExists(lastDir))
        SetDirectory(lastDir);
    SetBrowserVisible(ReadFlag(f, Setting::VisibleFileBrowser));
    SetToolbarVisible(ReadFlag(f, Setting::VisibleToolBar));
    SetStatusbarVisible(ReadFlag(f, Setting::VisibleStatusbar));
    SetSortBy(ReadSetting(f, Setting::SortBy));
    InvertSort = ReadFlag(f, Setting::InvertSort);
    SetDetails(ReadFlag(f, Setting::Details));
    // The file list's LoadColumnWidths ("ColWidths") comes with the file list.
    CvtType = ReadSetting(f, Setting::CvtType);
    PNGInterlaced = ReadFlag(f, Setting::PNGInterlaced);
    TIFFCompression = ReadSetting(f, Setting::TIFFCompression);
    JPEGQuality = ReadSetting(f, Setting::JPEGQuality);
    JPEGSmooth = ReadSetting(f, Setting::JPEGSmooth);
    RepeatSlideShow = ReadFlag(f, Setting::RepeatSlideShow);
    Charset = ReadSetting(f, Setting::Charset);
    PureCmdStart = ReadFlag(f, Setting::PureCmdStart);
    SetMask(ReadText(f, Setting::Exts));
    SetBkColor(ReadSetting(f, Setting::BkColor));
    FsColor = ReadSetting(f, Setting::FsColor);
    FS_StretchImage = ReadFlag(f, Setting::FS_StretchImage);
    FS_AutoSizeImage = ReadFlag(f, Setting::FS_AutoSizeImage);
    FS_TileImage = ReadFlag(f, Setting::FS_TileImage);
    AdvEnabled = ReadFlag(f, Setting::AdvEnabled);
    PropChanges = ReadFlag(f, Setting::PropChanges);
    SetRandomOrder(ReadFlag(f, Setting::RandomOrder));
    CustomFilters = platform::ReadStringList(f, QString::fromLatin1(platform::kCustomFiltersSection));
    Programs = platform::ReadStringList(f, QString::fromLatin1(platform::kProgramsSection));
    QuickFilterHistory = platform::ReadStringList(f, QString::fromLatin1(platform::kQuickFilterHistorySection));
}

void TMainForm::LoadBookmarks()
{
    widgets::TRecentStrings& list = BmManager->Strings();
    list.Mode = widgets::TRecentMode::rmInsert;
    BmManager->LoadFromIni(ProfileFile(SettingsFileName()), QString::fromLatin1(platform::kBookmarksSection));
    // The enabled state of "&Add bookmark" (fewer than 10 bookmarks) comes with that item.
    list.Mode = widgets::TRecentMode::rmAppend;
}

void TMainForm::SaveSettings(ProfileFile& f)
{
    // A failed write makes every later one fail at once, so the sequence ends where it broke.
    WriteSetting(f, Setting::FullScreenStartUp, FullScreenStartUp);
    WriteSetting(f, Setting::CloseOnEscape, CloseOnEscape);
    WriteSetting(f, Setting::FlatButtons, FlatButtons);
    WriteSetting(f, Setting::ShowHS, ShowHS);
    WriteSetting(f, Setting::StretchImage, StretchImage);
    WriteSetting(f, Setting::AnimateGIFs, AnimateGIFs);
    WriteSetting(f, Setting::SlideShowInterval, int(SlideShowInterval));
    WriteSetting(f, Setting::CenterImage, CenterImage);
    WriteSetting(f, Setting::AutoSizeImage, AutoSizeImage);
    WriteSetting(f, Setting::TileImage, TileImage);
    WriteText(f, Setting::LastDir, Directory());
    WriteSetting(f, Setting::WDiv, WDiv);
    WriteSetting(f, Setting::HDiv, HDiv);
    WriteSetting(f, Setting::VisibleFileBrowser, VisibleFileBrowser);
    WriteSetting(f, Setting::VisibleToolBar, VisibleToolBar);
    WriteSetting(f, Setting::VisibleStatusbar, VisibleStatusbar);
    WriteSetting(f, Setting::SortBy, SortBy);
    WriteSetting(f, Setting::InvertSort, InvertSort);
    WriteSetting(f, Setting::Details, Details);
    // The file list's SaveColumnWidths ("ColWidths") comes with the file list.
    WriteSetting(f, Setting::CvtType, CvtType);
    WriteSetting(f, Setting::PNGInterlaced, PNGInterlaced);
    WriteSetting(f, Setting::TIFFCompression, TIFFCompression);
    WriteSetting(f, Setting::JPEGQuality, JPEGQuality);
    WriteSetting(f, Setting::JPEGSmooth, JPEGSmooth);
    WriteSetting(f, Setting::RepeatSlideShow, RepeatSlideShow);
    WriteText(f, Setting::Exts, Exts);
    WriteSetting(f, Setting::BkColor, BkColor);
    WriteSetting(f, Setting::FsColor, FsColor);
    WriteSetting(f, Setting::FS_StretchImage, FS_StretchImage);
    WriteSetting(f, Setting::FS_AutoSizeImage, FS_AutoSizeImage);
    WriteSetting(f, Setting::FS_TileImage, FS_TileImage);
    WriteSetting(f, Setting::AdvEnabled, AdvEnabled);
    WriteSetting(f, Setting::PropChanges, PropChanges);
    WriteSetting(f, Setting::RandomOrder, RandomOrder);
    platform::WriteStringList(CustomFilters, f, QString::fromLatin1(platform::kCustomFiltersSection));
    platform::WriteStringList(Programs, f, QString::fromLatin1(platform::kProgramsSection));
    platform::WriteStringList(QuickFilterHistory, f, QString::fromLatin1(platform::kQuickFilterHistorySection));
}

void TMainForm::SaveBookmarks(ProfileFile& f)
{
    BmManager->SaveToIni(f, QString::fromLatin1(platform::kBookmarksSection));
}

void TMainForm::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (NoSaveOnExit || FullScreenStart || QuietExit)
        return;
    ProfileFile f(SettingsFileName());
    SaveSettings(f);
    SaveBookmarks(f);
    FormPlacement.SaveFormPlacement(this, f);
    if (f.failed()) {
        LastSaveError = f.errorText();
        widgets::MessageDlg(isVisible() ? this : nullptr, LastSaveError, widgets::TMsgDlgType::mtError, widgets::mbOK);
    }
}

void TMainForm::QuitQuietly()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    resize(0, 0);
    setWindowState(Qt::WindowMinimized);
    QuietExit = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::ExitItemClick()
{
    close();
}

void TMainForm::SaveLocalesItemClick()
{
    QFileDialog dlg(this);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDirectory(location_.ProgramFolder);
    dlg.selectFile(QStringLiteral("*.lng"));
    dlg.setNameFilter(QStringLiteral("Language files (*.lng *.LNG)"));
    dlg.setDefaultSuffix(QStringLiteral("lng"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    QString error;
    if (!config::WriteLocaleStrings(dlg.selectedFiles().first(), &error))
        widgets::MessageDlg(this, error, widgets::TMsgDlgType::mtError, widgets::mbOK);
}

bool TMainForm::HasSwitch(const QString& text) const
{
    return app::HasSwitch(arguments_, text);
}

void TMainForm::HandleCommandLine()
{
    if (arguments_.size() < 2)
        return;
    QString path = arguments_.at(1);
    SlideShowRequested = HasSwitch(kSwitchSlideShow);
    if (HasSwitch(kSwitchFullScreen))
        FullScreenStart = true;
    if (HasSwitch(kSwitchDontSave))
        NoSaveOnExit = true;
    if (HasSwitch(kSwitchMaximized))
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    // A switch standing first names no file, even where a folder of that name exists.
    if (path.isEmpty() || IsSwitch(path))
        return;
    if (!path.startsWith(QLatin1String("//")))
        path = ExpandToLongPath(path);
    if (FileExists(path) && OpenImage(path))
        OpenFromCommandLine(FileFolder(path), SlideShowRequested);
    else if (FolderExists(path))
        OpenFromCommandLine(path, SlideShowRequested);
}

void TMainForm::OpenFromCommandLine(const QString& folder, bool slideShow)
{
    if (PureCmdStart) {
        SetBrowserVisible(false);
        SetToolbarVisible(false);
        SetStatusbarVisible(false);
    }
    SetDirectory(folder);
    if (!FullScreenStart)
        SetSlideShow(slideShow);
}

void TMainForm::runFullScreenStart()
{
    if (ShowFullScreen(SlideShowRequested, true)) {
        QuitQuietly();
        return;
    }
    FullScreenStart = false;
}

bool TMainForm::SetDirectory(const QString& folder)
{
    if (!FolderExists(folder))
        return false;
    directory_ = QDir::cleanPath(QDir(folder).absolutePath());
    QDir::setCurrent(directory_);
    UpdateCaption();
    return true;
}

bool TMainForm::OpenImage(const QString& path)
{
    // The picture panel that loads and shows files is not part of the window yet.
    Q_UNUSED(path);
    UpdateAll();
    return false;
}

bool TMainForm::ShowFullScreen(bool slideShow, bool standAlone)
{
    // The full-screen window is not part of the program yet: nothing to run, not ended by Exit.
    Q_UNUSED(slideShow);
    Q_UNUSED(standAlone);
    return false;
}

void TMainForm::SetSlideShow(bool run)
{
    // The slide show itself comes with the navigation; the request is kept until then.
    SlideShowRequested = run;
}

void TMainForm::UpdateAll()
{
    UpdateCaption();
}

void TMainForm::UpdateCaption()
{
    setWindowTitle(QStringLiteral("Zorvex - ") + Directory());
}

void TMainForm::LayoutToolbar()
{
    // The toolbar buttons are not part of the window yet; the panel keeps its place and height.
}

void TMainForm::applyPaneSizes()
{
    MainSplitter->setSizes({WDiv, std::max(100, width() - WDiv)});
    BrowseSplitter->setSizes({std::max(90, BrowsePanel->height() - HDiv), HDiv});
}

void TMainForm::applyNameListCharset()
{
    // The lists of file and folder names, and nothing else.
    for (const char* name : {"FileList", "DirTree", "DriveCombo"})
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            config::ApplyCharset(w, Charset);
}

// Option setters. What each one keeps in step beyond its field grows with the controls: the
// picture panel (view modes), the menu items and toolbar buttons, the file list and folder tree.

void TMainForm::SetStretch(bool value) { store(StretchImage, value); }
void TMainForm::SetTile(bool value) { store(TileImage, value); }
void TMainForm::SetCenter(bool value) { store(CenterImage, value); }
void TMainForm::SetAnimate(bool value) { store(AnimateGIFs, value); }
void TMainForm::SetFlatButtons(bool value) { store(FlatButtons, value); }
void TMainForm::SetShowHidden(bool value) { store(ShowHS, value); }
void TMainForm::SetSortBy(int value) { store(SortBy, value); }
void TMainForm::SetDetails(bool value) { store(Details, value); }
void TMainForm::SetMask(const QString& value) { store(Exts, value); } // exact, case-sensitive
void TMainForm::SetRandomOrder(bool value) { store(RandomOrder, value); }

void TMainForm::SetAutoSize(bool value)
{
    if (store(AutoSizeImage, value) && value)
        SetTile(false);
}

void TMainForm::SetBrowserVisible(bool value)
{
    if (store(VisibleFileBrowser, value))
        BrowsePanel->setVisible(value);
}

void TMainForm::SetToolbarVisible(bool value)
{
    if (store(VisibleToolBar, value))
        ToolPanel->setVisible(value);
}

void TMainForm::SetStatusbarVisible(bool value)
{
    if (store(VisibleStatusbar, value))
        statusBar()->setVisible(value);
}

void TMainForm::SetBkColor(int value)
{
    BkColor = value;
    QPalette pal = ViewPanel->palette();
    pal.setColor(QPalette::Window, platform::ColorFromValue(value, palette()));
    ViewPanel->setPalette(pal);
}

} // namespace app
