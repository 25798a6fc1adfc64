#include "app/FilterCommands.h"

#include "app/MenuTable.h"
#include "browser/Filters.h"
#include "browser/QuickFilter.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace app {

void ShareMenuItems(QMenu* from, QMenu* to)
{
    to->clear(); // deletes only what the copy owns, never the shared items
    to->addActions(from->actions());
}

QMenu* AttachDropDownMenu(QToolButton* button, const QString& name, std::function<void()> onPopup)
{
    auto* menu = new QMenu(button);
    menu->setObjectName(name);
    QObject::connect(menu, &QMenu::aboutToShow, menu, std::move(onPopup));
    button->setMenu(menu);
    QObject::connect(button, &QToolButton::clicked, button, &QToolButton::showMenu);
    return menu;
}

QString LiteralMenuCaption(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

TFilterCommands::TFilterCommands(Host host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    if (!host_.runQuickFilter)
        host_.runQuickFilter = [window = host_.window](QStringList& history, QString& text) {
            return browser::RunQuickFilter(window, history, text);
        };
}

void TFilterCommands::attach(const TMenuSet& menus, QToolButton* filterBtn)
{
    filterMenu_ = menus.menu(MenuId::FilterMenu);
    filterSep_ = menus.action(MenuId::FilterSep);
    for (size_t i = 0; i < kBuiltInFilterItems.size(); ++i) {
        const char* mask = browser::kBuiltInFilters[i].mask;
        connect(menus.action(kBuiltInFilterItems[i]), &QAction::triggered, this,
                [this, mask] { host_.setMask(mask ? QString::fromLatin1(mask) : host_.supportedMask()); });
    }
    QAction* quick = menus.action(MenuId::QuickFilterItem);
    quick->setEnabled(true);
    connect(quick, &QAction::triggered, this, &TFilterCommands::QuickFilterItemClick);
    if (filterBtn)
        popup_ = AttachDropDownMenu(filterBtn, QStringLiteral("FilterPopupMenu"), [this] { FilterPopupMenuPopup(); });
    BuildCustomFilterItems();
}

void TFilterCommands::BuildCustomFilterItems()
{
    if (!filterMenu_ || !filterSep_)
        return;
    for (QAction* a : std::as_const(custom_))
        delete a;
    custom_.clear();
    const QStringList records = host_.customFilters ? *host_.customFilters : QStringList();
    for (int i = 0; i < records.size(); ++i) {
        QAction* a = filterMenu_->addAction(browser::FilterMenuCaption(records.at(i)));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { CustomFilterItemClick(i); });
        custom_.append(a);
    }
    filterSep_->setVisible(!records.isEmpty());
}

void TFilterCommands::CustomFilterItemClick(int tag)
{
    if (!host_.customFilters || tag < 0 || tag >= host_.customFilters->size())
        return;
    host_.setMask(browser::SplitFilterRecord(host_.customFilters->at(tag)).mask);
}

void TFilterCommands::QuickFilterItemClick()
{
    QStringList history = host_.quickFilterHistory ? *host_.quickFilterHistory : QStringList();
    QString text;
    if (!host_.runQuickFilter(history, text))
        return;
    if (host_.quickFilterHistory)
        *host_.quickFilterHistory = history;
    host_.setMask(text);
}

void TFilterCommands::FilterPopupMenuPopup()
{
    if (filterMenu_ && popup_)
        ShareMenuItems(filterMenu_, popup_);
}

} // namespace app
