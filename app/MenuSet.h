#pragma once
// The main window's menus built from the menu table, found by MenuId.
#include "app/MenuTable.h"

#include <array>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace app {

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
