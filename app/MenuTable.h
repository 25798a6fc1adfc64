#pragma once
// Every item of the main window's menus, in one table: the main menu, the picture's pop-up menu
// and the file list's pop-up menu. Captions are the design-time captions; items whose commands
// are not built yet carry Pending and stay disabled. TMenuSet turns the table into Qt menus.
#include <QHash>
#include <QString>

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
    kHidden = 1u << 4,     // laid out invisible; its shortcut still works
    kPending = 1u << 5,    // its command is not built yet: disabled
    kRadio = 1u << 6,      // one of an exclusive group within its menu
};

struct MenuItemSpec {
    const char* name;     // the item's (or separator's, or submenu's) name
    const char* parent;   // "MainMenu", "ImagePopupMenu", "FileListMenu" or a submenu's name
    const char* caption;  // exact, with its "&" accelerator
    const char* shortcut; // in QKeySequence's portable text, "" for none
    unsigned flags;
};

std::span<const MenuItemSpec> MenuItems();
const MenuItemSpec* FindMenuItem(const QString& name);

// The Qt menus of the table. Owns nothing of its own: every QMenu and QAction is a child of the
// window given to build().
class TMenuSet {
public:
    // Fills the bar with the main menu and creates the pop-up menus. Hidden items with a
    // shortcut are actions of the window (property "laidOutHidden"), so that the shortcut works.
    void build(QWidget* window, QMenuBar* bar);

    QAction* action(const QString& name) const { return actions_.value(name); }
    QMenu* menu(const QString& name) const { return menus_.value(name); }

private:
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
};

} // namespace app
