#pragma once
// The Filter menu's commands: the six built-in filters, the custom filter items after FilterSep,
// the quick filter dialog and the Filter button's drop-down copy. Every choice sets the file
// list's mask through the host; the lists themselves stay the main window's.
#include "app/MenuSet.h"
#include "browser/Filters.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace app {

// The Filter menu's items of the built-in filters, in the order of their masks.
inline constexpr std::array<MenuId, 6> kBuiltInFilterItems{MenuId::ShowAllFilesItem, MenuId::ShowAllSupItem,
                                                           MenuId::ShowImagesItem,   MenuId::ShowIconsItem,
                                                           MenuId::ShowCursorsItem,  MenuId::ShowIconLibsItem};
static_assert(kBuiltInFilterItems.size() == browser::kBuiltInFilters.size());

// Fills to with the items of from, the very same actions (caption, shortcut, check mark, handler,
// tag, enabled state and visibility alike), as they stand at this moment.
void ShareMenuItems(QMenu* from, QMenu* to);
// Gives a drop-down toolbar button a menu named name, filled by onPopup each time it opens; the
// button's own part opens it too.
QMenu* AttachDropDownMenu(QToolButton* button, const QString& name, std::function<void()> onPopup);
// A folder path or name as a menu caption: its "&" is a letter, not an accelerator.
QString LiteralMenuCaption(QString text);

class TFilterCommands : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<void(const QString&)> setMask; // the file list's Mask (re-reads the folder)
        std::function<QString()> supportedMask;      // "Exts"
        QStringList* customFilters = nullptr;        // records "name • mask"
        QStringList* quickFilterHistory = nullptr;
        // Runs the quick filter dialog; true on OK with text set and history written back.
        std::function<bool(QStringList& history, QString& text)> runQuickFilter;
        QWidget* window = nullptr; // parent of the default dialog
    };

    TFilterCommands(Host host, QObject* parent = nullptr);

    // Connects the Filter menu's items of menus (by their names) and the Filter button.
    void attach(const TMenuSet& menus, QToolButton* filterBtn);

    // Removes the items after FilterSep and adds one per custom record; FilterSep shows only
    // when there is one.
    void BuildCustomFilterItems();
    void QuickFilterItemClick();
    void FilterPopupMenuPopup();
    void CustomFilterItemClick(int tag);

    QMenu* FilterPopupMenu() const { return popup_; }
    QList<QAction*> CustomItems() const { return custom_; }

private:
    Host host_;
    QMenu* filterMenu_ = nullptr;
    QAction* filterSep_ = nullptr;
    QMenu* popup_ = nullptr;
    QList<QAction*> custom_;
};

} // namespace app
