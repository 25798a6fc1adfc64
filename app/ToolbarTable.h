#pragma once
// The main window's toolbar as data: sixteen buttons and four separators in one table, their
// widths and the positions of LayoutToolbar as plain functions.
#include "config/MessageTable.h"

#include <span>
#include <vector>

namespace app {

enum class ToolKind { Toggle, Push, DropDown, Separator };

// The controls left to right. Columns: id, hint (a text of the message table), kind, width when
// flat, LayoutToolbar's gap after the control, freedesktop icon name.
#define ZORVEX_TOOL_BUTTONS(X)                                                                                         \
    X(BrowseBtn, Msg::BrowseBtn, Toggle, 25, 0, "view-list-tree")                                                      \
    X(BackwardBtn, Msg::BackwardBtn, DropDown, 36, 2, "go-previous")                                                   \
    X(ForwardBtn, Msg::ForwardBtn, DropDown, 36, 4, "go-next")                                                         \
    X(S1, "", Separator, 2, 4, "")                                                                                     \
    X(CopyBtn, Msg::CopyBtn, Push, 25, 0, "edit-copy")                                                                 \
    X(StretchBtn, Msg::StretchBtn, Toggle, 25, 0, "zoom-fit-best")                                                     \
    X(AutoSizeBtn, Msg::AutoSizeBtn, Toggle, 25, 0, "zoom-original")                                                   \
    X(TileBtn, Msg::TileBtn, Toggle, 25, 0, "view-grid")                                                               \
    X(AnimateBtn, Msg::AnimateBtn, Toggle, 25, 4, "media-playback-start")                                              \
    X(S2, "", Separator, 2, 4, "")                                                                                     \
    X(PrevBtn, Msg::PrevBtn, Push, 25, 0, "go-up")                                                                     \
    X(NextBtn, Msg::NextBtn, Push, 25, 0, "go-down")                                                                   \
    X(SlideShowBtn, Msg::SlideShowBtn, Toggle, 25, 0, "x-office-presentation")                                         \
    X(FullScreenBtn, Msg::FullScreenBtn, Push, 25, 0, "view-fullscreen")                                               \
    X(ThumbnailsBtn, "Thumbnails on/off", Toggle, 25, 4, "image-x-generic")                                            \
    X(S3, "", Separator, 2, 4, "")                                                                                     \
    X(FilterBtn, Msg::FilterBtn, DropDown, 34, 2, "edit-find")                                                         \
    X(BookmarksBtn, Msg::BookmarksBtn, DropDown, 34, 4, "user-bookmarks")                                              \
    X(S4, "", Separator, 2, 4, "")                                                                                     \
    X(OptionsBtn, Msg::OptionsBtn, Push, 25, 0, "preferences-system")

enum class ToolId {
#define ZORVEX_TOOL_ID(id, ...) id,
    ZORVEX_TOOL_BUTTONS(ZORVEX_TOOL_ID)
#undef ZORVEX_TOOL_ID
        Count,
    None, // no toolbar button
};

struct ToolButtonSpec {
    ToolId id;
    const char* name;     // the object name: the id's own name
    config::TextRef hint; // tooltip
    ToolKind kind;
    int width;             // when flat
    int gapAfter;          // LayoutToolbar's gap after the control
    const char* themeIcon; // freedesktop icon name
};

std::span<const ToolButtonSpec> ToolButtons();

inline constexpr int kToolPanelHeight = 34;
inline constexpr int kToolButtonSize = 25;
inline constexpr int kToolButtonTop = 5;

// Width of a control for the flat or raised look (Back and Forward grow by 2 when raised).
int ToolButtonWidth(const ToolButtonSpec& spec, bool flat);

// LayoutToolbar: x positions in table order (-1 for hidden controls) given each control's
// visibility and width.
std::vector<int> LayoutToolbarPositions(const std::vector<bool>& visible, const std::vector<int>& widths);

} // namespace app
