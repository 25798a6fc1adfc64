#include "app/MenuTable.h"

#include <iterator>

namespace app {

namespace {

using config::Msg;

constexpr unsigned S = kSeparator, SUB = kSubmenu, CHK = kCheckable, ON = kChecked, HID = kHidden, P = kPending,
                   R = kRadio, ROOT = kRoot;

constexpr MenuItemSpec kItems[] = {
#define ZORVEX_MENU_ROW(id, parent, caption, shortcut, flags)                                                          \
    {MenuId::id, #id, MenuId::parent, caption, shortcut, flags},
    ZORVEX_MENU_ITEMS(ZORVEX_MENU_ROW)
#undef ZORVEX_MENU_ROW
};
static_assert(std::size(kItems) == size_t(MenuId::Count));

} // namespace

std::span<const MenuItemSpec> MenuItems() { return kItems; }

const MenuItemSpec& MenuItem(MenuId id) { return kItems[size_t(id)]; }

} // namespace app
