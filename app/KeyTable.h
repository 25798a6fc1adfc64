#pragma once
// The main window's window-wide keys (FormKeyDown) as data: each key, the modifiers it needs
// and those it must not have, and the command it runs.
#include <Qt>

#include <span>

namespace app {

enum class KeyCommand {
    None,
    CloseWindow,
    PauseSlideShow,
    HistoryBack,
    HistoryForward,
    PrevFile,
    NextFile,
    FocusView,
    FocusFileList,
    ShowBars,
    HideBars,
    Refresh,
    ToggleMaximized,
};

// One window-wide key: the modifiers it needs and those it must not have; others are ignored.
struct WindowKey {
    int key;
    Qt::KeyboardModifiers required;
    Qt::KeyboardModifiers excluded;
    KeyCommand command;
};

std::span<const WindowKey> WindowKeys();
KeyCommand WindowKeyCommand(int key, Qt::KeyboardModifiers modifiers);

} // namespace app
