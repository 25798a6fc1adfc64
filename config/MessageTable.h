#pragma once
// The 120 numbered user-interface texts, named by Msg. Index 0..119; the defaults are built in
// and in place from the start, so a window built before LoadDefaultMessages already has them.
#include <QString>

namespace config {

// Each row: the text's name and its default (exact, "&" accelerators included); the number is
// the row's position. Names of menu items and toolbar buttons are the items' own names.
#define ZORVEX_MESSAGES(X)                                                                                             \
    /* End marker */                                                                                                   \
    X(FirstMessage, "FIRST message") /* 0 */                                                                           \
    /* Titles of the message boxes and captions of their buttons (the dialogs take a copy at start-up) */              \
    X(DlgOK, "OK")                   /* 1 */                                                                           \
    X(DlgCancel, "Cancel")           /* 2 */                                                                           \
    X(DlgWarning, "Warning")         /* 3 */                                                                           \
    X(DlgError, "Error")             /* 4 */                                                                           \
    X(DlgInformation, "Information") /* 5 */                                                                           \
    X(DlgConfirm, "Confirm")         /* 6 */                                                                           \
    X(BtnYes, "Yes")                 /* 7 */                                                                           \
    X(BtnNo, "No")                   /* 8 */                                                                           \
    X(BtnOK, "OK")                   /* 9 */                                                                           \
    X(BtnCancel, "Cancel")           /* 10 */                                                                          \
    X(BtnAbort, "Abort")             /* 11 */                                                                          \
    X(BtnRetry, "Retry")             /* 12 */                                                                          \
    X(BtnIgnore, "Ignore")           /* 13 */                                                                          \
    X(BtnAll, "All")                 /* 14 */                                                                          \
    X(BtnNoToAll, "No to all")       /* 15 */                                                                          \
    X(BtnYesToAll, "Yes to all")     /* 16 */                                                                          \
    X(BtnHelp, "Help")               /* 17 */                                                                          \
    /* Not used */                                                                                                     \
    X(Unused18, "") /* 18 */                                                                                           \
    X(Unused19, "") /* 19 */                                                                                           \
    /* Status texts, prompts and errors */                                                                             \
    X(RunSlideShow, "Run slide show")                                                 /* 20 */                         \
    X(StopSlideShow, "Stop slide show")                                               /* 21 */                         \
    X(ImageConvertingError, "Image converting error")                                 /* 22 */                         \
    X(ErrorLoadingImage, "Error loading image")                                       /* 23 */                         \
    X(IconCount, "%d icon(s)")                                                        /* 24 */                         \
    X(ColorsSuffix, ", %d colors")                                                    /* 25 */                         \
    X(FolderNotFound, "Folder not found!")                                            /* 26 */                         \
    X(FileNotFound, "File not found!")                                                /* 27 */                         \
    X(EnterNewName, "Enter new name for:")                                            /* 28 */                         \
    X(CopyAs, "Copy %s as:")                                                          /* 29 */                         \
    X(MoveAs, "Move %s as:")                                                          /* 30 */                         \
    X(SelectCopyFolder, "Select a folder you want to copy file %s to:")               /* 31 */                         \
    X(SelectMoveFolder, "Select a folder you want to move file %s to:")               /* 32 */                         \
    X(RenameFile, "Rename file")                                                      /* 33 */                         \
    X(NotAccessible, "'%s' is not accessible")                                        /* 34 */                         \
    X(DriveNotAccessible, "'%s:\\' is not accessible")                                /* 35 */                         \
    X(SelectExtractFolder, "Select a folder you want to extract the selected icons.") /* 36 */                         \
    X(PagesSuffix, ", %d of %d pages")                                                /* 37 */                         \
    /* Main menu captions (the items of the same name) */                                                              \
    X(FileMenu, "&File")                                 /* 38 */                                                      \
    X(FileCopyToItem, "&Copy to...")                     /* 39 */                                                      \
    X(FileMoveToItem, "Mo&ve to...")                     /* 40 */                                                      \
    X(FileRenameItem, "Re&name...")                      /* 41 */                                                      \
    X(FileDeleteItem, "&Delete...")                      /* 42 */                                                      \
    X(ConvertItem, "C&onvert to...")                     /* 43 */                                                      \
    X(ExtractSelIconsItem, "Extract Selected &Icons...") /* 44 */                                                      \
    X(SetWallpaperItem, "Set As &Wallpaper")             /* 45 */                                                      \
    X(WpTileItem, "&Tile")                               /* 46 */                                                      \
    X(WpCenterItem, "&Center")                           /* 47 */                                                      \
    X(WpStretchFitItem, "&Stretch Fit")                  /* 48 */                                                      \
    X(WpPositionItem, "Position...")                     /* 49 */                                                      \
    X(RemoveWallpaperItem, "&Remove Wallpaper")          /* 50 */                                                      \
    X(FilePropItem, "Pr&operties")                       /* 51 */                                                      \
    X(CloseOpenFileItem, "C&lose open file")             /* 52 */                                                      \
    X(ExitItem, "E&xit")                                 /* 53 */                                                      \
    X(ViewMenu, "&View")                                 /* 54 */                                                      \
    X(BrowserItem, "&Browser")                           /* 55 */                                                      \
    X(ToolbarItem, "&Toolbar")                           /* 56 */                                                      \
    X(StatusbarItem, "&Status Bar")                      /* 57 */                                                      \
    X(FullScreenItem, "F&ull screen")                    /* 58 */                                                      \
    X(mRefreshDirItem, "&Refresh Directory")             /* 59 */                                                      \
    X(OptionsItem, "&Options...")                        /* 60 */                                                      \
    X(ImageMenu, "&Image")                               /* 61 */                                                      \
    X(CopyItem, "&Copy")                                 /* 62 */                                                      \
    X(StretchItem, "&Stretch")                           /* 63 */                                                      \
    X(AutoSizeItem, "&Auto Size")                        /* 64 */                                                      \
    X(TileItem, "&Tile")                                 /* 65 */                                                      \
    X(AnimateItem, "Animate &GIFs")                      /* 66 */                                                      \
    X(SlideShowItem, "&Run slide show")                  /* 67 */                                                      \
    X(RandomOrderItem, "Use random &order")              /* 68 */                                                      \
    X(FilterMenu, "Fi&lter")                             /* 69 */                                                      \
    X(QuickFilterItem, "&QuickFilter...")                /* 70 */                                                      \
    X(EditFiltersItem, "&Edit Custom Filters...")        /* 71 */                                                      \
    X(ShowAllFilesItem, "Show &All Files")               /* 72 */                                                      \
    X(ShowAllSupItem, "Show All &Supported Files")       /* 73 */                                                      \
    X(ShowImagesItem, "Show &Images Only")               /* 74 */                                                      \
    X(ShowIconsItem, "Show Ico&ns Only")                 /* 75 */                                                      \
    X(ShowCursorsItem, "Show &Cursors Only")             /* 76 */                                                      \
    X(ShowIconLibsItem, "Show Icon Libraries Only")      /* 77 */                                                      \
    X(BookmarksMenu, "&Bookmarks")                       /* 78 */                                                      \
    X(AddBMItem, "&Add bookmark")                        /* 79 */                                                      \
    X(ConfigureBMItem, "&Configure...")                  /* 80 */                                                      \
    X(HelpMenu, "&Help")                                 /* 81 */                                                      \
    X(FeedbackItem, "&Feedback")                         /* 82 */                                                      \
    X(WWWItem, "WWW &Home page")                         /* 83 */                                                      \
    X(Unused84, "")                                      /* 84 */                                                      \
    X(Unused85, "")                                      /* 85 */                                                      \
    X(AboutItem, "&About...")                            /* 86 */                                                      \
    /* Pop-up menu captions: the picture (87-93), the icon list (94-97), the Bookmarks button (98-99) */               \
    X(pCopyItem, "&Copy")                                 /* 87 */                                                     \
    X(pConvertItem, "Co&nvert to...")                     /* 88 */                                                     \
    X(Rotate90Item, "Rotate &90\u00B0 Clockwise")         /* 89 */                                                     \
    X(Rotate180Item, "Rotate 18&0\u00B0")                 /* 90 */                                                     \
    X(FlipItem, "&Flip")                                  /* 91 */                                                     \
    X(NextFrameItem, "Next frame (page)")                 /* 92 */                                                     \
    X(PrevFrameItem, "Previous frame (page)")             /* 93 */                                                     \
    X(iCopyItem, "&Copy")                                 /* 94 */                                                     \
    X(iConvertItem, "Co&nvert to...")                     /* 95 */                                                     \
    X(iExtractSelIconsItem, "Extract Selected &Icons...") /* 96 */                                                     \
    X(SmallIconsItem, "Small Icons")                      /* 97 */                                                     \
    X(pAddBMItem, "&Add bookmark")                        /* 98 */                                                     \
    X(pConfigureBMItem, "&Configure...")                  /* 99 */                                                     \
    /* File list column titles */                                                                                      \
    X(ColName, "Name")         /* 100 */                                                                               \
    X(ColSize, "Size")         /* 101 */                                                                               \
    X(ColType, "Type")         /* 102 */                                                                               \
    X(ColModified, "Modified") /* 103 */                                                                               \
    /* Toolbar button hints (the buttons of the same name) */                                                          \
    X(BrowseBtn, "File browser on/off") /* 104 */                                                                      \
    X(BackwardBtn, "Back")              /* 105 */                                                                      \
    X(ForwardBtn, "Forward")            /* 106 */                                                                      \
    X(CopyBtn, "Copy")                  /* 107 */                                                                      \
    X(StretchBtn, "Stretch")            /* 108 */                                                                      \
    X(AutoSizeBtn, "Auto Size")         /* 109 */                                                                      \
    X(TileBtn, "Tile")                  /* 110 */                                                                      \
    X(AnimateBtn, "Animate GIFs")       /* 111 */                                                                      \
    X(PrevBtn, "Previous")              /* 112 */                                                                      \
    X(NextBtn, "Next")                  /* 113 */                                                                      \
    X(SlideShowBtn, "Run slide show")   /* 114 */                                                                      \
    X(FullScreenBtn, "Full Screen")     /* 115 */                                                                      \
    X(FilterBtn, "Filter")              /* 116 */                                                                      \
    X(BookmarksBtn, "Bookmarks")        /* 117 */                                                                      \
    X(OptionsBtn, "Options")            /* 118 */                                                                      \
    /* End marker */                                                                                                   \
    X(LastMessage, "LAST message") /* 119 */

enum class Msg : unsigned char {
#define ZORVEX_MESSAGE_NAME(name, text) name,
    ZORVEX_MESSAGES(ZORVEX_MESSAGE_NAME)
#undef ZORVEX_MESSAGE_NAME
};

inline constexpr int kMessageCount = 120;
static_assert(int(Msg::LastMessage) == kMessageCount - 1);

QString MessageText(Msg msg);

// A caption or hint that is a text of the table or, where the table has none, a fixed text.
struct TextRef {
    constexpr TextRef(Msg m) : msg(m) {}
    constexpr TextRef(const char* fixed) : fixed(fixed) {}
    QString text() const;

    Msg msg = Msg::FirstMessage;
    const char* fixed = nullptr;
};
// By number, for whoever walks the whole table (the language file, the dialogs' copy).
QString MessageText(int index);
void SetMessageText(int index, const QString& text);
// The built-in default of index (empty outside 0..119).
QString DefaultMessageText(int index);

// Writes the whole table into section "Strings" of a language file, keys "0" to "119", keeping
// every other key and section of the file. False with "Unable to write to <file>" in error when a
// write fails; the keys written before it stay.
bool WriteLocaleStrings(const QString& fileName, QString* error = nullptr);

} // namespace config
