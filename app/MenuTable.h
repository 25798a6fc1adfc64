#pragma once
// Every item of the main window's menus, in one table: the main menu, the picture's pop-up menu
// and the file list's pop-up menu. Each row names the item (its MenuId and object name), its
// parent, its caption, its shortcut and its flags; items whose commands are not built yet carry
// P (pending) and stay disabled. TMenuSet (MenuSet.h) turns the table into Qt menus.
#include "config/MessageTable.h"

#include <QString>

#include <span>

namespace app {

enum MenuFlag : unsigned {
    kSeparator = 1u << 0,
    kSubmenu = 1u << 1, // the item opens the menu named after it
    kCheckable = 1u << 2,
    kChecked = 1u << 3, // checked at start
    kHidden = 1u << 4,  // laid out invisible; its shortcut still works (FilterSep: shown once
                        // custom filters follow)
    kPending = 1u << 5, // its command is not built yet: disabled
    kRadio = 1u << 6,   // one of an exclusive group within its menu
    kRoot = 1u << 7,    // the menu bar or a pop-up menu: only a parent
};

// Order within a parent is the order on screen; a submenu comes before its own items.
// Columns: id, parent, caption (a text of the message table, Msg::..., or where the table has
// none a fixed text, exact, with its "&" accelerator), shortcut (QKeySequence's portable text,
// "" for none), flags.
#define ZORVEX_MENU_ITEMS(X)                                                                                           \
    X(MenuBar, MenuBar, "", "", ROOT)                                                                                  \
    X(ImagePopupMenu, MenuBar, "", "", ROOT)                                                                           \
    X(FileListMenu, MenuBar, "", "", ROOT)                                                                             \
    X(FileMenu, MenuBar, Msg::FileMenu, "", SUB)                                                                       \
    X(ViewMenu, MenuBar, Msg::ViewMenu, "", SUB)                                                                       \
    X(ImageMenu, MenuBar, Msg::ImageMenu, "", SUB)                                                                     \
    X(FilterMenu, MenuBar, Msg::FilterMenu, "", SUB)                                                                   \
    X(BookmarksMenu, MenuBar, Msg::BookmarksMenu, "", SUB)                                                             \
    X(HelpMenu, MenuBar, Msg::HelpMenu, "", SUB)                                                                       \
    X(FileCopyToItem, FileMenu, Msg::FileCopyToItem, "", 0)                                                            \
    X(FileMoveToItem, FileMenu, Msg::FileMoveToItem, "", 0)                                                            \
    X(FileRenameItem, FileMenu, Msg::FileRenameItem, "", 0)                                                            \
    X(FileDeleteItem, FileMenu, Msg::FileDeleteItem, "", 0)                                                            \
    X(FileSep1, FileMenu, "", "", S)                                                                                   \
    X(ConvertItem, FileMenu, Msg::ConvertItem, "Ctrl+N", 0)                                                            \
    X(ExtractSelIconsItem, FileMenu, Msg::ExtractSelIconsItem, "", 0)                                                  \
    X(FileSep2, FileMenu, "", "", S)                                                                                   \
    X(SetWallpaperItem, FileMenu, Msg::SetWallpaperItem, "", SUB)                                                      \
    X(WpTileItem, SetWallpaperItem, Msg::WpTileItem, "", 0)                                                            \
    X(WpCenterItem, SetWallpaperItem, Msg::WpCenterItem, "", 0)                                                        \
    X(WpStretchFitItem, SetWallpaperItem, Msg::WpStretchFitItem, "", 0)                                                \
    X(WpSep, SetWallpaperItem, "", "", S)                                                                              \
    X(WpPositionItem, SetWallpaperItem, Msg::WpPositionItem, "", 0)                                                    \
    X(RemoveWallpaperItem, FileMenu, Msg::RemoveWallpaperItem, "", 0)                                                  \
    X(FileSep3, FileMenu, "", "", S)                                                                                   \
    X(FilePropItem, FileMenu, Msg::FilePropItem, "", 0)                                                                \
    X(FileSep4, FileMenu, "", "", S)                                                                                   \
    X(CloseOpenFileItem, FileMenu, Msg::CloseOpenFileItem, "Ctrl+X", 0)                                                \
    X(FileSep5, FileMenu, "", "", S)                                                                                   \
    X(ExitItem, FileMenu, Msg::ExitItem, "", 0)                                                                        \
    X(BrowserItem, ViewMenu, Msg::BrowserItem, "Ctrl+W", CHK | ON)                                                     \
    X(ToolbarItem, ViewMenu, Msg::ToolbarItem, "", CHK | ON)                                                           \
    X(StatusbarItem, ViewMenu, Msg::StatusbarItem, "", CHK | ON)                                                       \
    X(ThumbnailsItem, ViewMenu, "T&humbnails", "Ctrl+H", CHK)                                                          \
    X(ViewSep1, ViewMenu, "", "", S)                                                                                   \
    X(FullScreenItem, ViewMenu, Msg::FullScreenItem, "Ctrl+U", 0)                                                      \
    X(ViewZoomSep, ViewMenu, "", "", S)                                                                                \
    X(ZoomInItem, ViewMenu, "Zoom &in", "Ctrl++", 0)                                                                   \
    X(ZoomOutItem, ViewMenu, "Zoo&m out", "Ctrl+-", 0)                                                                 \
    X(ActualSizeItem, ViewMenu, "&Actual size", "Ctrl+0", 0)                                                           \
    X(FitToWindowItem, ViewMenu, "Fit to &window", "", 0)                                                              \
    X(KeepZoomItem, ViewMenu, "&Keep zoom", "", CHK)                                                                   \
    X(ViewSep2, ViewMenu, "", "", S)                                                                                   \
    X(mRefreshDirItem, ViewMenu, Msg::mRefreshDirItem, "F5", 0)                                                        \
    X(ViewSep3, ViewMenu, "", "", S)                                                                                   \
    X(OptionsItem, ViewMenu, Msg::OptionsItem, "Ctrl+O", 0)                                                            \
    X(CopyItem, ImageMenu, Msg::CopyItem, "Ctrl+C", 0)                                                                 \
    X(ImageSep1, ImageMenu, "", "", S)                                                                                 \
    X(StretchItem, ImageMenu, Msg::StretchItem, "", CHK)                                                               \
    X(AutoSizeItem, ImageMenu, Msg::AutoSizeItem, "Ctrl+Z", CHK)                                                       \
    X(TileItem, ImageMenu, Msg::TileItem, "Ctrl+T", CHK)                                                               \
    X(AnimateItem, ImageMenu, Msg::AnimateItem, "", CHK)                                                               \
    X(ImageSep2, ImageMenu, "", "", S)                                                                                 \
    X(SlideShowItem, ImageMenu, Msg::SlideShowItem, "", 0)                                                             \
    X(RandomOrderItem, ImageMenu, Msg::RandomOrderItem, "", CHK)                                                       \
    X(QuickFilterItem, FilterMenu, Msg::QuickFilterItem, "Ctrl+F", HID)                                                \
    X(EditFiltersItem, FilterMenu, Msg::EditFiltersItem, "", 0)                                                        \
    X(FilterSep1, FilterMenu, "", "", S)                                                                               \
    X(ShowAllFilesItem, FilterMenu, Msg::ShowAllFilesItem, "Ctrl+F1", 0)                                               \
    X(ShowAllSupItem, FilterMenu, Msg::ShowAllSupItem, "Ctrl+F2", 0)                                                   \
    X(ShowImagesItem, FilterMenu, Msg::ShowImagesItem, "Ctrl+F3", 0)                                                   \
    X(ShowIconsItem, FilterMenu, Msg::ShowIconsItem, "Ctrl+F4", 0)                                                     \
    X(ShowCursorsItem, FilterMenu, Msg::ShowCursorsItem, "Ctrl+F5", 0)                                                 \
    X(ShowIconLibsItem, FilterMenu, Msg::ShowIconLibsItem, "Ctrl+F6", 0)                                               \
    X(FilterSep, FilterMenu, "", "", S | HID)                                                                          \
    X(AddBMItem, BookmarksMenu, Msg::AddBMItem, "Ctrl+D", 0)                                                           \
    X(ConfigureBMItem, BookmarksMenu, Msg::ConfigureBMItem, "Ctrl+B", 0)                                               \
    X(FeedbackItem, HelpMenu, Msg::FeedbackItem, "", P)                                                                \
    X(WWWItem, HelpMenu, Msg::WWWItem, "", P)                                                                          \
    X(HelpSep1, HelpMenu, "", "", S)                                                                                   \
    X(AboutItem, HelpMenu, Msg::AboutItem, "", 0)                                                                      \
    X(SaveLocalesItem, HelpMenu, "Save Locale Strings...", "", HID)                                                    \
    X(pCopyItem, ImagePopupMenu, Msg::pCopyItem, "", 0)                                                                \
    X(ImagePopupSep1, ImagePopupMenu, "", "", S)                                                                       \
    X(pConvertItem, ImagePopupMenu, Msg::pConvertItem, "", 0)                                                          \
    X(ImagePopupSep2, ImagePopupMenu, "", "", S)                                                                       \
    X(Rotate90Item, ImagePopupMenu, Msg::Rotate90Item, "Ctrl+R", 0)                                                    \
    X(Rotate270Item, ImagePopupMenu, "Rotate 90° Counter-c&lockwise", "Ctrl+L", 0)                                     \
    X(Rotate180Item, ImagePopupMenu, Msg::Rotate180Item, "Ctrl+Shift+R", 0)                                            \
    X(FlipItem, ImagePopupMenu, Msg::FlipItem, "Ctrl+Shift+V", 0)                                                      \
    X(MirrorItem, ImagePopupMenu, "&Mirror", "Ctrl+Shift+H", 0)                                                        \
    X(FrameSep, ImagePopupMenu, "", "", S)                                                                             \
    X(NextFrameItem, ImagePopupMenu, Msg::NextFrameItem, "F8", 0)                                                      \
    X(PrevFrameItem, ImagePopupMenu, Msg::PrevFrameItem, "F7", 0)                                                      \
    X(CopyToItem, FileListMenu, "&Copy to", "", SUB)                                                                   \
    X(CopyBrowseItem, CopyToItem, "&Browse...", "", 0)                                                                 \
    X(CopyBmSeparatorItem, CopyToItem, "", "", S)                                                                      \
    X(CopyConfigureBmItem, CopyToItem, "&Configure Bookmarks...", "", P)                                               \
    X(MoveToItem, FileListMenu, "Mo&ve to", "", SUB)                                                                   \
    X(MoveBrowseItem, MoveToItem, "&Browse...", "", 0)                                                                 \
    X(MoveBmSeparatorItem, MoveToItem, "", "", S)                                                                      \
    X(MoveConfigureBmItem, MoveToItem, "&Configure Bookmarks...", "", P)                                               \
    X(RenameItem, FileListMenu, "Re&name...", "", 0)                                                                   \
    X(DeleteItem, FileListMenu, "&Delete...", "", 0)                                                                   \
    X(FileListSep1, FileListMenu, "", "", S)                                                                           \
    X(RunWithItem, FileListMenu, "&Run With", "", SUB)                                                                 \
    X(AssoProgramItem, RunWithItem, "&Associated program", "", 0)                                                      \
    X(RunWithSep, RunWithItem, "", "", S)                                                                              \
    X(ConfigureProgramsItem, RunWithItem, "&Configure Programs...", "", 0)                                             \
    X(FileListSep2, FileListMenu, "", "", S)                                                                           \
    X(ArrangeItem, FileListMenu, "&Arrange Icons", "", SUB)                                                            \
    X(byNameItem, ArrangeItem, "by &Name", "", CHK | R | ON)                                                           \
    X(bySizeItem, ArrangeItem, "by &Size", "", CHK | R)                                                                \
    X(byTypeItem, ArrangeItem, "by &Type", "", CHK | R)                                                                \
    X(byDateItem, ArrangeItem, "by &Date", "", CHK | R)                                                                \
    X(DetailsItem, FileListMenu, "De&tails", "", CHK | ON)                                                             \
    X(RefreshDirItem, FileListMenu, "R&efresh directory", "", 0)                                                       \
    X(FileListSep3, FileListMenu, "", "", S)                                                                           \
    X(PropItem, FileListMenu, "Pr&operties", "", 0)

enum class MenuId {
#define ZORVEX_MENU_ID(id, ...) id,
    ZORVEX_MENU_ITEMS(ZORVEX_MENU_ID)
#undef ZORVEX_MENU_ID
        Count,
    None, // no menu item
};

struct MenuItemSpec {
    MenuId id;
    const char* name; // the object name: the id's own name
    MenuId parent;
    config::TextRef caption;
    const char* shortcut;
    unsigned flags;
};

std::span<const MenuItemSpec> MenuItems();
const MenuItemSpec& MenuItem(MenuId id);

} // namespace app
