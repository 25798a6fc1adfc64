#include "app/MenuTable.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace app {

namespace {

constexpr unsigned S = kSeparator, SUB = kSubmenu, CHK = kCheckable, ON = kChecked, HID = kHidden,
                   P = kPending, R = kRadio;

// Order within a parent is the order on screen.
constexpr MenuItemSpec kItems[] = {
    // Main menu
    {"FileMenu", "MainMenu", "&File", "", SUB},
    {"ViewMenu", "MainMenu", "&View", "", SUB},
    {"ImageMenu", "MainMenu", "&Image", "", SUB},
    {"FilterMenu", "MainMenu", "Fi&lter", "", SUB},
    {"BookmarksMenu", "MainMenu", "&Bookmarks", "", SUB},
    {"HelpMenu", "MainMenu", "&Help", "", SUB},

    {"FileCopyToItem", "FileMenu", "&Copy to...", "", P},
    {"FileMoveToItem", "FileMenu", "Mo&ve to...", "", P},
    {"FileRenameItem", "FileMenu", "Re&name...", "", P},
    {"FileDeleteItem", "FileMenu", "&Delete...", "", P},
    {"FileSep1", "FileMenu", "", "", S},
    {"ConvertItem", "FileMenu", "C&onvert to...", "Ctrl+N", P},
    {"ExtractSelIconsItem", "FileMenu", "Extract Selected &Icons...", "", 0},
    {"FileSep2", "FileMenu", "", "", S},
    {"SetWallpaperItem", "FileMenu", "Set As &Wallpaper", "", SUB},
    {"WpTileItem", "SetWallpaperItem", "&Tile", "", 0},
    {"WpCenterItem", "SetWallpaperItem", "&Center", "", 0},
    {"WpStretchFitItem", "SetWallpaperItem", "&Stretch Fit", "", 0},
    {"WpSep", "SetWallpaperItem", "", "", S},
    {"WpPositionItem", "SetWallpaperItem", "Position...", "", 0},
    {"RemoveWallpaperItem", "FileMenu", "&Remove Wallpaper", "", 0},
    {"FileSep3", "FileMenu", "", "", S},
    {"FilePropItem", "FileMenu", "Pr&operties", "", P},
    {"FileSep4", "FileMenu", "", "", S},
    {"CloseOpenFileItem", "FileMenu", "C&lose open file", "Ctrl+X", 0},
    {"FileSep5", "FileMenu", "", "", S},
    {"ExitItem", "FileMenu", "E&xit", "", 0},

    {"BrowserItem", "ViewMenu", "&Browser", "Ctrl+W", CHK | ON},
    {"ToolbarItem", "ViewMenu", "&Toolbar", "", CHK | ON},
    {"StatusbarItem", "ViewMenu", "&Status Bar", "", CHK | ON},
    {"ViewSep1", "ViewMenu", "", "", S},
    {"FullScreenItem", "ViewMenu", "F&ull screen", "Ctrl+U", 0},
    {"ViewSep2", "ViewMenu", "", "", S},
    {"mRefreshDirItem", "ViewMenu", "&Refresh Directory", "F5", 0},
    {"ViewSep3", "ViewMenu", "", "", S},
    {"OptionsItem", "ViewMenu", "&Options...", "Ctrl+O", P},

    {"CopyItem", "ImageMenu", "&Copy", "Ctrl+C", 0},
    {"ImageSep1", "ImageMenu", "", "", S},
    {"StretchItem", "ImageMenu", "&Stretch", "", CHK},
    {"AutoSizeItem", "ImageMenu", "&Auto Size", "Ctrl+Z", CHK},
    {"TileItem", "ImageMenu", "&Tile", "Ctrl+T", CHK},
    {"AnimateItem", "ImageMenu", "Animate &GIFs", "", CHK},
    {"ImageSep2", "ImageMenu", "", "", S},
    {"SlideShowItem", "ImageMenu", "&Run slide show", "", 0},
    {"RandomOrderItem", "ImageMenu", "Use random &order", "", CHK},

    {"QuickFilterItem", "FilterMenu", "&QuickFilter...", "Ctrl+F", HID},
    {"EditFiltersItem", "FilterMenu", "&Edit Custom Filters...", "", P},
    {"FilterSep1", "FilterMenu", "", "", S},
    {"ShowAllFilesItem", "FilterMenu", "Show &All Files", "Ctrl+F1", 0},
    {"ShowAllSupItem", "FilterMenu", "Show All &Supported Files", "Ctrl+F2", 0},
    {"ShowImagesItem", "FilterMenu", "Show &Images Only", "Ctrl+F3", 0},
    {"ShowIconsItem", "FilterMenu", "Show Ico&ns Only", "Ctrl+F4", 0},
    {"ShowCursorsItem", "FilterMenu", "Show &Cursors Only", "Ctrl+F5", 0},
    {"ShowIconLibsItem", "FilterMenu", "Show Icon Libraries Only", "Ctrl+F6", 0},
    {"FilterSep", "FilterMenu", "", "", S | HID}, // shown once custom filters follow

    {"AddBMItem", "BookmarksMenu", "&Add bookmark", "Ctrl+D", 0},
    {"ConfigureBMItem", "BookmarksMenu", "&Configure...", "Ctrl+B", 0},

    {"FeedbackItem", "HelpMenu", "&Feedback", "", P},
    {"WWWItem", "HelpMenu", "WWW &Home page", "", P},
    {"HelpSep1", "HelpMenu", "", "", S},
    {"AboutItem", "HelpMenu", "&About...", "", P},
    {"SaveLocalesItem", "HelpMenu", "Save Locale Strings...", "", HID},

    // The picture's pop-up menu
    {"pCopyItem", "ImagePopupMenu", "&Copy", "", 0},
    {"ImagePopupSep1", "ImagePopupMenu", "", "", S},
    {"pConvertItem", "ImagePopupMenu", "Co&nvert to...", "", P},
    {"ImagePopupSep2", "ImagePopupMenu", "", "", S},
    {"Rotate90Item", "ImagePopupMenu", "Rotate &90\u00b0 Clockwise", "", 0},
    {"Rotate180Item", "ImagePopupMenu", "Rotate 18&0\u00b0", "", 0},
    {"FlipItem", "ImagePopupMenu", "&Flip", "", 0},
    {"FrameSep", "ImagePopupMenu", "", "", S},
    {"NextFrameItem", "ImagePopupMenu", "Next frame (page)", "", 0},
    {"PrevFrameItem", "ImagePopupMenu", "Previous frame (page)", "", 0},

    // The file list's pop-up menu
    {"CopyToItem", "FileListMenu", "&Copy to", "", SUB},
    {"CopyBrowseItem", "CopyToItem", "&Browse...", "", P},
    {"CopyBmSeparatorItem", "CopyToItem", "", "", S},
    {"CopyConfigureBmItem", "CopyToItem", "&Configure Bookmarks...", "", P},
    {"MoveToItem", "FileListMenu", "Mo&ve to", "", SUB},
    {"MoveBrowseItem", "MoveToItem", "&Browse...", "", P},
    {"MoveBmSeparatorItem", "MoveToItem", "", "", S},
    {"MoveConfigureBmItem", "MoveToItem", "&Configure Bookmarks...", "", P},
    {"RenameItem", "FileListMenu", "Re&name...", "", P},
    {"DeleteItem", "FileListMenu", "&Delete...", "", P},
    {"FileListSep1", "FileListMenu", "", "", S},
    {"RunWithItem", "FileListMenu", "&Run With", "", SUB | P},
    {"AssoProgramItem", "RunWithItem", "&Associated program", "", P},
    {"RunWithSep", "RunWithItem", "", "", S},
    {"ConfigureProgramsItem", "RunWithItem", "&Configure Programs...", "", P},
    {"FileListSep2", "FileListMenu", "", "", S},
    {"ArrangeItem", "FileListMenu", "&Arrange Icons", "", SUB},
    {"byNameItem", "ArrangeItem", "by &Name", "", CHK | R | ON},
    {"bySizeItem", "ArrangeItem", "by &Size", "", CHK | R},
    {"byTypeItem", "ArrangeItem", "by &Type", "", CHK | R},
    {"byDateItem", "ArrangeItem", "by &Date", "", CHK | R},
    {"DetailsItem", "FileListMenu", "De&tails", "", CHK | ON},
    {"RefreshDirItem", "FileListMenu", "R&efresh directory", "", 0},
    {"FileListSep3", "FileListMenu", "", "", S},
    {"PropItem", "FileListMenu", "Pr&operties", "", P},
};

} // namespace

std::span<const MenuItemSpec> MenuItems()
{
    return kItems;
}

const MenuItemSpec* FindMenuItem(const QString& name)
{
    for (const MenuItemSpec& item : kItems)
        if (name == QLatin1String(item.name))
            return &item;
    return nullptr;
}

void TMenuSet::build(QWidget* window, QMenuBar* bar)
{
    // Pop-up roots exist before their items; submenus are created when their item comes up,
    // which the table's order guarantees is before their own items.
    for (const char* root : {"ImagePopupMenu", "FileListMenu"}) {
        auto* m = new QMenu(window);
        m->setObjectName(QLatin1String(root));
        menus_.insert(QLatin1String(root), m);
    }
    QHash<QString, QActionGroup*> radioGroups;
    for (const MenuItemSpec& item : kItems) {
        const QString name = QLatin1String(item.name);
        const QString parent = QLatin1String(item.parent);
        const bool top = parent == QLatin1String("MainMenu");
        QMenu* owner = top ? nullptr : menus_.value(parent);
        Q_ASSERT(top || owner);

        QAction* a = nullptr;
        if (item.flags & kSubmenu) {
            auto* sub = new QMenu(QString::fromUtf8(item.caption), top ? static_cast<QWidget*>(bar)
                                                                        : static_cast<QWidget*>(owner));
            sub->setObjectName(name);
            menus_.insert(name, sub);
            a = top ? bar->addMenu(sub) : owner->addMenu(sub);
        } else if (item.flags & kSeparator) {
            a = owner->addSeparator();
        } else {
            // Qt neither shows an invisible action nor lets it be enabled or serve its shortcut;
            // a hidden item with a shortcut therefore stays out of its menu and lives on the
            // window instead. One without a shortcut is simply invisible in its menu.
            const bool hidden = item.flags & kHidden;
            a = new QAction(QString::fromUtf8(item.caption), owner);
            if (hidden && *item.shortcut)
                window->addAction(a);
            else
                owner->addAction(a);
            a->setProperty("laidOutHidden", hidden);
            if (*item.shortcut)
                a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            // Menu shortcuts act whatever control has the focus.
            a->setShortcutContext(Qt::WindowShortcut);
            if (item.flags & kCheckable) {
                a->setCheckable(true);
                a->setChecked(item.flags & kChecked);
            }
            if (item.flags & kRadio) {
                QActionGroup*& g = radioGroups[parent];
                if (!g) {
                    g = new QActionGroup(owner);
                    // SetSortBy may check none of them (a stored value out of range).
                    g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                }
                g->addAction(a);
            }
        }
        a->setObjectName(name);
        if (item.flags & kPending)
            a->setEnabled(false);
        if ((item.flags & kHidden) && !*item.shortcut)
            a->setVisible(false);
        actions_.insert(name, a);
    }
}

} // namespace app
