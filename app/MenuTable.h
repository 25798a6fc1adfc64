#pragma once
// Every item of the main window's menus, in one table: the main menu, the picture's pop-up menu
// and the file list's pop-up menu. Each row names the item (its MenuId and object name), its
// parent, its caption, its shortcut and its flags; items whose commands are not built yet carry
// P (pending) and stay disabled. TMenuSet turns the table into Qt menus.
#include <QString>

#include <array>
#include <span>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace app {

enum MenuFlag : unsigned {
    kSeparator = 1u << 0,
    kSubmenu = 1u << 1,    // the item opens the menu named after it
    kCheckable = 1u << 2,
    kChecked = 1u << 3,    // checked at start
    kHidden = 1u << 4,     // laid out invisible; its shortcut still works (FilterSep: shown once
                           // custom filters follow)
    kPending = 1u << 5,    // its command is not built yet: disabled
    kRadio = 1u << 6,      // one of an exclusive group within its menu
    kRoot = 1u << 7,       // the menu bar or a pop-up menu: only a parent
};

// Order within a parent is the order on screen; a submenu comes before its own items.
// Columns: id, parent, caption (exact, with its "&" accelerator), shortcut (QKeySequence's
// portable text, "" for none), flags.
#define ZORVEX_MENU_ITEMS(X)  \
    X(MenuBar, MenuBar, "", "", ROOT)                                          \
    X(ImagePopupMenu, MenuBar, "", "", ROOT)                                   \
    X(FileListMenu, MenuBar, "", "", ROOT)                                     \
    X(FileMenu, MenuBar, "&File", "", SUB)                                     \
    X(ViewMenu, MenuBar, "&View", "", SUB)                                     \
    X(ImageMenu, MenuBar, "&Image", "", SUB)                                   \
    X(FilterMenu, MenuBar, "Fi&lter", "", SUB)                                 \
    X(BookmarksMenu, MenuBar, "&Bookmarks", "", SUB)                           \
    X(HelpMenu, MenuBar, "&Help", "", SUB)                                     \
    X(FileCopyToItem, FileMenu, "&Copy to...", "", P)                          \
    X(FileMoveToItem, FileMenu, "Mo&ve to...", "", P)                          \
    X(FileRenameItem, FileMenu, "Re&name...", "", P)                           \
    X(FileDeleteItem, FileMenu, "&Delete...", "", P)                           \
    X(FileSep1, FileMenu, "", "", S)                                           \
    X(ConvertItem, FileMenu, "C&onvert to...", "Ctrl+N", P)                    \
    X(ExtractSelIconsItem, FileMenu, "Extract Selected &Icons...", "", 0)      \
    X(FileSep2, FileMenu, "", "", S)                                           \
    X(SetWallpaperItem, FileMenu, "Set As &Wallpaper", "", SUB)                \
    X(WpTileItem, SetWallpaperItem, "&Tile", "", P)                            \
    X(WpCenterItem, SetWallpaperItem, "&Center", "", P)                        \
    X(WpStretchFitItem, SetWallpaperItem, "&Stretch Fit", "", P)               \
    X(WpSep, SetWallpaperItem, "", "", S)                                      \
    X(WpPositionItem, SetWallpaperItem, "Position...", "", P)                  \
    X(RemoveWallpaperItem, FileMenu, "&Remove Wallpaper", "", P)               \
    X(FileSep3, FileMenu, "", "", S)                                           \
    X(FilePropItem, FileMenu, "Pr&operties", "", P)                            \
    X(FileSep4, FileMenu, "", "", S)                                           \
    X(CloseOpenFileItem, FileMenu, "C&lose open file", "Ctrl+X", 0)            \
    X(FileSep5, FileMenu, "", "", S)                                           \
    X(ExitItem, FileMenu, "E&xit", "", 0)                                      \
    X(BrowserItem, ViewMenu, "&Browser", "Ctrl+W", CHK | ON)                   \
    X(ToolbarItem, ViewMenu, "&Toolbar", "", CHK | ON)                         \
    X(StatusbarItem, ViewMenu, "&Status Bar", "", CHK | ON)                    \
    X(ViewSep1, ViewMenu, "", "", S)                                           \
    X(FullScreenItem, ViewMenu, "F&ull screen", "Ctrl+U", 0)                   \
    X(ViewSep2, ViewMenu, "", "", S)                                           \
    X(mRefreshDirItem, ViewMenu, "&Refresh Directory", "F5", 0)                \
    X(ViewSep3, ViewMenu, "", "", S)                                           \
    X(OptionsItem, ViewMenu, "&Options...", "Ctrl+O", P)                       \
    X(CopyItem, ImageMenu, "&Copy", "Ctrl+C", 0)                               \
    X(ImageSep1, ImageMenu, "", "", S)                                         \
    X(StretchItem, ImageMenu, "&Stretch", "", CHK)                             \
    X(AutoSizeItem, ImageMenu, "&Auto Size", "Ctrl+Z", CHK)                    \
    X(TileItem, ImageMenu, "&Tile", "Ctrl+T", CHK)                             \
    X(AnimateItem, ImageMenu, "Animate &GIFs", "", CHK)                        \
    X(ImageSep2, ImageMenu, "", "", S)                                         \
    X(SlideShowItem, ImageMenu, "&Run slide show", "", 0)                      \
    X(RandomOrderItem, ImageMenu, "Use random &order", "", CHK)                \
    X(QuickFilterItem, FilterMenu, "&QuickFilter...", "Ctrl+F", HID)           \
    X(EditFiltersItem, FilterMenu, "&Edit Custom Filters...", "", P)           \
    X(FilterSep1, FilterMenu, "", "", S)                                       \
    X(ShowAllFilesItem, FilterMenu, "Show &All Files", "Ctrl+F1", 0)           \
    X(ShowAllSupItem, FilterMenu, "Show All &Supported Files", "Ctrl+F2", 0)   \
    X(ShowImagesItem, FilterMenu, "Show &Images Only", "Ctrl+F3", 0)           \
    X(ShowIconsItem, FilterMenu, "Show Ico&ns Only", "Ctrl+F4", 0)             \
    X(ShowCursorsItem, FilterMenu, "Show &Cursors Only", "Ctrl+F5", 0)         \
    X(ShowIconLibsItem, FilterMenu, "Show Icon Libraries Only", "Ctrl+F6", 0)  \
    X(FilterSep, FilterMenu, "", "", S | HID)                                  \
    X(AddBMItem, BookmarksMenu, "&Add bookmark", "Ctrl+D", 0)                  \
    X(ConfigureBMItem, BookmarksMenu, "&Configure...", "Ctrl+B", 0)            \
    X(FeedbackItem, HelpMenu, "&Feedback", "", P)                              \
    X(WWWItem, HelpMenu, "WWW &Home page", "", P)                              \
    X(HelpSep1, HelpMenu, "", "", S)                                           \
    X(AboutItem, HelpMenu, "&About...", "", P)                                 \
    X(SaveLocalesItem, HelpMenu, "Save Locale Strings...", "", HID)            \
    X(pCopyItem, ImagePopupMenu, "&Copy", "", 0)                               \
    X(ImagePopupSep1, ImagePopupMenu, "", "", S)                               \
    X(pConvertItem, ImagePopupMenu, "Co&nvert to...", "", P)                   \
    X(ImagePopupSep2, ImagePopupMenu, "", "", S)                               \
    X(Rotate90Item, ImagePopupMenu, "Rotate &90\u00b0 Clockwise", "", 0)       \
    X(Rotate180Item, ImagePopupMenu, "Rotate 18&0\u00b0", "", 0)               \
    X(FlipItem, ImagePopupMenu, "&Flip", "", 0)                                \
    X(FrameSep, ImagePopupMenu, "", "", S)                                     \
    X(NextFrameItem, ImagePopupMenu, "Next frame (page)", "", 0)               \
    X(PrevFrameItem, ImagePopupMenu, "Previous frame (page)", "", 0)           \
    X(CopyToItem, FileListMenu, "&Copy to", "", SUB)                           \
    X(CopyBrowseItem, CopyToItem, "&Browse...", "", P)                         \
    X(CopyBmSeparatorItem, CopyToItem, "", "", S)                              \
    X(CopyConfigureBmItem, CopyToItem, "&Configure Bookmarks...", "", P)       \
    X(MoveToItem, FileListMenu, "Mo&ve to", "", SUB)                           \
    X(MoveBrowseItem, MoveToItem, "&Browse...", "", P)                         \
    X(MoveBmSeparatorItem, MoveToItem, "", "", S)                              \
    X(MoveConfigureBmItem, MoveToItem, "&Configure Bookmarks...", "", P)       \
    X(RenameItem, FileListMenu, "Re&name...", "", P)                           \
    X(DeleteItem, FileListMenu, "&Delete...", "", P)                           \
    X(FileListSep1, FileListMenu, "", "", S)                                   \
    X(RunWithItem, FileListMenu, "&Run With", "", SUB | P)                     \
    X(AssoProgramItem, RunWithItem, "&Associated program", "", P)              \
    X(RunWithSep, RunWithItem, "", "", S)                                      \
    X(ConfigureProgramsItem, RunWithItem, "&Configure Programs...", "", P)     \
    X(FileListSep2, FileListMenu, "", "", S)                                   \
    X(ArrangeItem, FileListMenu, "&Arrange Icons", "", SUB)                    \
    X(byNameItem, ArrangeItem, "by &Name", "", CHK | R | ON)                   \
    X(bySizeItem, ArrangeItem, "by &Size", "", CHK | R)                        \
    X(byTypeItem, ArrangeItem, "by &Type", "", CHK | R)                        \
    X(byDateItem, ArrangeItem, "by &Date", "", CHK | R)                        \
    X(DetailsItem, FileListMenu, "De&tails", "", CHK | ON)                     \
    X(RefreshDirItem, FileListMenu, "R&efresh directory", "", 0)               \
    X(FileListSep3, FileListMenu, "", "", S)                                   \
    X(PropItem, FileListMenu, "Pr&operties", "", P)                           

enum class MenuId {
#define ZORVEX_MENU_ID(id, ...) id,
    ZORVEX_MENU_ITEMS(ZORVEX_MENU_ID)
#undef ZORVEX_MENU_ID
    Count,
    None, // no menu item
};

struct MenuItemSpec {
    MenuId id;
    const char* name;     // the object name: the id's own name
    MenuId parent;
    const char* caption;
    const char* shortcut;
    unsigned flags;
};

std::span<const MenuItemSpec> MenuItems();
const MenuItemSpec& MenuItem(MenuId id);

// The Qt menus of the table. Owns nothing of its own: every QMenu and QAction is a child of the
// window given to build().
class TMenuSet {
public:
    // Fills the bar with the main menu and creates the pop-up menus. Hidden items with a
    // shortcut are actions of the window (property "laidOutHidden"), so that the shortcut works.
    // Every item gets its action (a root its menu's action, the bar none) and every submenu and
    // root its menu.
    void build(QWidget* window, QMenuBar* bar);

    QAction* action(MenuId id) const { return actions_[size_t(id)]; }
    QMenu* menu(MenuId id) const { return menus_[size_t(id)]; }

private:
    std::array<QAction*, size_t(MenuId::Count)> actions_{};
    std::array<QMenu*, size_t(MenuId::Count)> menus_{};
};

} // namespace app
