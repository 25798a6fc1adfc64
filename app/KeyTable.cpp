#include "app/KeyTable.h"

namespace app {

namespace {

constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifiers kAlt{Qt::AltModifier};
constexpr Qt::KeyboardModifiers kCtrl{Qt::ControlModifier};

// Other modifiers are not looked at: Shift+Alt+Up is Alt+Up, Shift+F3 is F3.
constexpr WindowKey kWindowKeys[] = {
    {Qt::Key_Escape, kNone, kNone, KeyCommand::CloseWindow}, {Qt::Key_Space, kNone, kNone, KeyCommand::PauseSlideShow},
    {Qt::Key_Left, kAlt, kNone, KeyCommand::HistoryBack},    {Qt::Key_Right, kAlt, kNone, KeyCommand::HistoryForward},
    {Qt::Key_Up, kAlt, kNone, KeyCommand::PrevFile},         {Qt::Key_Down, kAlt, kNone, KeyCommand::NextFile},
    {Qt::Key_A, kCtrl, kNone, KeyCommand::FocusView},        {Qt::Key_Q, kCtrl, kNone, KeyCommand::FocusFileList},
    {Qt::Key_F3, kNone, kAlt, KeyCommand::ShowBars},         {Qt::Key_F4, kNone, kAlt, KeyCommand::HideBars},
    {Qt::Key_F5, kNone, kAlt, KeyCommand::Refresh},          {Qt::Key_F5, kAlt, kNone, KeyCommand::ToggleMaximized},
};

} // namespace

std::span<const WindowKey> WindowKeys() { return kWindowKeys; }

KeyCommand WindowKeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    for (const WindowKey& k : kWindowKeys)
        if (k.key == key && (modifiers & k.required) == k.required && !(modifiers & k.excluded))
            return k.command;
    return KeyCommand::None;
}

} // namespace app
