#include "app/MenuSet.h"

#include <QAction>
#include <QActionGroup>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace app {

namespace {

// Whether the item belongs to a pop-up menu (not to the menu bar).
bool inPopup(const MenuItemSpec& item)
{
    MenuId parent = item.parent;
    while (parent != MenuId::MenuBar) {
        const MenuItemSpec& p = MenuItem(parent);
        if (p.flags & kRoot)
            return true;
        parent = p.parent;
    }
    return false;
}

// A plain item (no submenu, no separator) in owner, or on the window when it is laid out hidden.
QAction* newItemAction(const MenuItemSpec& item, QWidget* window, QMenu* owner,
                       QHash<MenuId, QActionGroup*>& radioGroups)
{
    // Qt neither shows an invisible action nor lets it be enabled or serve its shortcut; a hidden
    // item with a shortcut therefore stays out of its menu and lives on the window instead. One
    // without a shortcut is simply invisible in its menu.
    const bool hidden = item.flags & kHidden;
    auto* a = new QAction(item.caption.text(), owner);
    if (hidden && *item.shortcut)
        window->addAction(a);
    else
        owner->addAction(a);
    // A pop-up menu is no part of the window until it opens: its shortcuts work through the
    // window, as the menu bar's do.
    if (!hidden && *item.shortcut && inPopup(item))
        window->addAction(a);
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
        QActionGroup*& g = radioGroups[item.parent];
        if (!g) {
            g = new QActionGroup(owner);
            // SetSortBy may check none of them (a stored value out of range).
            g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        g->addAction(a);
    }
    return a;
}

} // namespace

void TMenuSet::build(QWidget* window, QMenuBar* bar)
{
    // Submenus are created when their item comes up, which the table's order guarantees is
    // before their own items.
    QHash<MenuId, QActionGroup*> radioGroups;
    for (const MenuItemSpec& item : MenuItems()) {
        const QString name = QLatin1String(item.name);
        const size_t index = size_t(item.id);
        if (item.flags & kRoot) {
            if (item.id == MenuId::MenuBar)
                continue;
            auto* m = new QMenu(window);
            m->setObjectName(name);
            menus_[index] = m;
            actions_[index] = m->menuAction();
            continue;
        }
        const bool top = item.parent == MenuId::MenuBar;
        QMenu* owner = top ? nullptr : menus_[size_t(item.parent)];
        Q_ASSERT(top || owner);

        QAction* a = nullptr;
        if (item.flags & kSubmenu) {
            auto* sub = new QMenu(item.caption.text(), top ? static_cast<QWidget*>(bar) : static_cast<QWidget*>(owner));
            sub->setObjectName(name);
            menus_[index] = sub;
            a = top ? bar->addMenu(sub) : owner->addMenu(sub);
        } else if (item.flags & kSeparator) {
            a = owner->addSeparator();
        } else {
            a = newItemAction(item, window, owner, radioGroups);
        }
        a->setObjectName(name);
        if (item.flags & kPending)
            a->setEnabled(false);
        if ((item.flags & kHidden) && !*item.shortcut)
            a->setVisible(false);
        actions_[index] = a;
    }
}

} // namespace app
