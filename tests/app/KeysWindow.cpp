#include "KeysWindow.h"

#include "app/Navigation.h"
#include "platform/Volumes.h"

#include <QAction>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

KeysWindow::KeysWindow(const QString& folder)
{
    menus.build(this, menuBar());
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    toolbar = new app::TToolbar(central);
    column->addWidget(toolbar);
    auto* split = new QSplitter(Qt::Horizontal, central);
    column->addWidget(split, 1);
    browsePanel = new QWidget(split);
    auto* browse = new QVBoxLayout(browsePanel);
    fileList = new browser::TQuickFileList(browsePanel);
    fileList->setObjectName("FileList");
    fileList->setYieldDuringRead(false);
    fileList->setDirWatchEnable(false);
    folderList = new browser::TFolderListBox(std::make_shared<platform::SystemVolumes>(), browsePanel);
    browse->addWidget(fileList, 2);
    browse->addWidget(folderList, 1);
    panel = new imaging::TCrImagePanel(split);
    panel->setObjectName("ImgPanel");
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->SetCenter(true);
    split->setSizes({300, 500});
    setCentralWidget(central);
    statusBar()->showMessage("ready");

    bmManager = new widgets::TMRUManager(this);
    bmManager->SetRecentMenu(menus.menu("BookmarksMenu"));

    const auto dir = [this] { return folderList->Directory(); };
    const auto setDir = [this](const QString& f) {
        folderList->setDirectory(f);
        return folderList->Directory() == f;
    };

    history = new app::TFolderHistoryCommands({dir, setDir, {}, {}, {}}, this);
    history->attach(toolbar->button("BackwardBtn"), toolbar->button("ForwardBtn"));
    connect(folderList, &browser::TFolderListBox::OnChange, this, [this] {
        history->DirListChange();
        fileList->setDirectory(folderList->Directory());
    });

    bookmarks = new app::TBookmarkCommands(bmManager, {dir, setDir, {}, [this](const QString& t) { warnings << t; }, {}, this}, this);
    bookmarks->attach(menus, toolbar->button("BookmarksBtn"));
    connect(menus.menu("FileListMenu"), &QMenu::aboutToShow, bookmarks, &app::TBookmarkCommands::FileListMenuPopup);

    app::TFilterCommands::Host fh;
    fh.setMask = [this](const QString& m) { fileList->setMask(m); };
    fh.supportedMask = [this] { return exts; };
    fh.customFilters = &customFilters;
    fh.quickFilterHistory = &quickFilterHistory;
    fh.runQuickFilter = [this](QStringList&, QString& text) {
        ++quickFilterRuns;
        text = quickFilterAnswer;
        return true;
    };
    filters = new app::TFilterCommands(fh, this);
    filters->attach(menus, toolbar->button("FilterBtn"));

    app::TKeyMap::Host kh;
    kh.closeOnEscape = [this] { return closeOnEscape; };
    kh.close = [this] { ++closeCount; close(); };
    kh.slideShowRunning = [this] { return slideShow; };
    kh.toggleSlideShowPaused = [this] { slidePaused = !slidePaused; };
    kh.back = [this] { history->BackwardBtnClick(); };
    kh.forward = [this] { history->ForwardBtnClick(); };
    kh.prevFile = [this] { fileList->SelectItem(app::PrevFileIndex(fileList->ItemIndex(), fileList->ItemCount())); };
    kh.nextFile = [this] { fileList->SelectItem(app::NextFileIndex(fileList->ItemIndex(), fileList->ItemCount())); };
    kh.focusView = [this] { panel->setFocus(); };
    kh.browserVisible = [this] { return !browsePanel->isHidden(); };
    kh.focusFileList = [this] { fileList->currentView()->setFocus(); };
    kh.setToolbarVisible = [this](bool v) { setBarVisible("ToolbarItem", toolbar, v); };
    kh.setStatusbarVisible = [this](bool v) { setBarVisible("StatusbarItem", statusBar(), v); };
    kh.setBrowserVisible = [this](bool v) { setBarVisible("BrowserItem", browsePanel, v); };
    kh.refresh = [this] { fileList->Refresh(); };
    kh.fileList = fileList;
    kh.fileListEditing = [this] { return fileList->IsEditing(); };
    kh.openSelected = [this] { OpenImage(SelectedFilePath()); };
    keyMap = new app::TKeyMap(this, kh, this);
    connect(fileList, &browser::TQuickFileList::OnKeyDown, keyMap, &app::TKeyMap::FileListKeyDown);
    connect(fileList, &browser::TQuickFileList::OnItemIndexChange, this, [this] {
        if (!suppressOpen_ && !SelectedFilePath().isEmpty())
            OpenImage(SelectedFilePath());
    });

    app::TFullScreenCommand::Host sh;
    sh.slideShowRunning = [this] { return slideShow; };
    sh.stopSlideShow = [this] { slideShow = false; };
    sh.directory = dir;
    sh.setDirectory = setDir;
    sh.rowNames = [this] {
        QStringList names;
        for (int i = 0; i < fileList->ItemCount(); ++i)
            if (!fileList->FileData(i)->isFolder())
                names << fileList->FileData(i)->storedName;
        return names;
    };
    sh.selectedRow = [this] { return fileList->ItemIndex(); };
    sh.mask = [this] { return fileList->Mask(); };
    sh.fileTypes = [this] { return int(fileList->FileTypes()); };
    sh.findItem = [this](const QString& n) { return fileList->FindItem(n); };
    sh.selectRow = [this](int row) {
        fileList->SelectItem(row);
        fileList->EnsureVisible(row);
    };
    sh.panel = [this] { return panel; };
    sh.settings = {&fsStretch, &fsFit, &fsTile, &fsColor, &slideInterval, &randomOrder};
    sh.run = [this](const fullscreen::FullScreenIn& in) {
        lastFullScreenIn = in;
        fullscreen::TFullScreenForm form(this);
        fullscreen::SetUpFullScreen(form, in);
        form.show();
        if (driveFullScreen)
            driveFullScreen(form);
        return fullscreen::ResultOf(form);
    };
    fullScreen = new app::TFullScreenCommand(sh, this);

    mouse = new app::TPictureMouse(panel, {[this] { panel->setFocus(); },
                                           [this] { fullScreen->ShowFullScreen(slideShow, false); }}, this);

    folderList->setDirectory(folder);
    fileList->setDirectory(folderList->Directory());
    history->DirListChange(); // the folder may have been current already, without a change
    resize(900, 600);
}

void KeysWindow::setBarVisible(const char* item, QWidget* bar, bool value)
{
    bar->setVisible(value);
    action(item)->setChecked(value);
}

bool KeysWindow::OpenImage(const QString& path)
{
    opened << path;
    const bool ok = imaging::OpenImageFile(*panel, path, info);
    if (ok) {
        const int row = fileList->FindItem(path.section('/', -1));
        if (row >= 0 && row != fileList->ItemIndex()) {
            suppressOpen_ = true;
            fileList->SelectItem(row);
            suppressOpen_ = false;
        }
    }
    return ok;
}

QString KeysWindow::SelectedFilePath() const
{
    const QString name = fileList->SelectedStoredName();
    return name.isEmpty() ? QString() : folderList->Directory() + '/' + name;
}
