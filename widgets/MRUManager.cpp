#include "widgets/MRUManager.h"

#include "platform/ProfileFile.h"

#include <QAction>
#include <QMenu>

namespace widgets {

int TRecentStrings::IndexOf(const QString& s) const
{
    for (int i = 0; i < items_.size(); ++i)
        // Exact: on a case-sensitive file system "/Photos" and "/photos" are two folders, and
        // merging them would silently drop a bookmark.
        if (items_.at(i) == s)
            return i;
    return -1;
}

void TRecentStrings::Add(const QString& s)
{
    if (const int at = IndexOf(s); at >= 0)
        items_.removeAt(at);
    if (Mode == TRecentMode::rmInsert)
        items_.prepend(s);
    else
        items_.append(s);
    trim();
}

void TRecentStrings::Remove(int index)
{
    if (index >= 0 && index < items_.size())
        items_.removeAt(index);
}

void TRecentStrings::Assign(const QStringList& items)
{
    items_ = items;
    trim();
}

void TRecentStrings::trim()
{
    while (items_.size() > qMax(0, Capacity)) {
        if (Mode == TRecentMode::rmInsert)
            items_.removeLast();
        else
            items_.removeFirst();
    }
}

TMRUManager::TMRUManager(QObject* parent) : QObject(parent) {}

void TMRUManager::Add(const QString& s)
{
    strings_.Add(s);
    rebuild();
}

void TMRUManager::Assign(const QStringList& items)
{
    strings_.Assign(items);
    rebuild();
}

void TMRUManager::LoadFromIni(const platform::ProfileFile& file, const QString& section)
{
    strings_.Clear();
    for (int i = strings_.Capacity - 1; i >= 0; --i) {
        const QString s = file.readString(section, QStringLiteral("Item_%1").arg(i));
        if (!s.isEmpty())
            strings_.Add(s);
    }
    rebuild();
}

bool TMRUManager::SaveToIni(platform::ProfileFile& file, const QString& section) const
{
    if (!file.eraseSection(section))
        return false;
    for (int i = 0; i < strings_.Count(); ++i)
        if (!file.writeString(section, QStringLiteral("Item_%1").arg(i), strings_.items().at(i)))
            return false;
    return true;
}

QString TMRUManager::Caption(int n) const
{
    const QString& s = strings_.items().value(n);
    if (!ShowAccelChar)
        return s;
    const int number = n + AccelDelta;
    // 1..9, then the letters: the code of '7' plus the number, so 10 is 'A'.
    const QChar accel = number <= 9 ? QChar('0' + number) : QChar('7' + number);
    return QStringLiteral("&") + accel + QLatin1Char(' ') + s;
}

void TMRUManager::SetRecentMenu(QMenu* menu)
{
    menu_ = menu;
    rebuild();
}

void TMRUManager::rebuild()
{
    for (const QPointer<QAction>& a : added_)
        delete a.data();
    added_.clear();
    if (menu_) {
        if (strings_.Count() > 0 && !menu_->actions().isEmpty())
            added_.append(menu_->addSeparator());
        for (int i = 0; i < strings_.Count(); ++i) {
            const QString path = strings_.items().at(i);
            QAction* a = menu_->addAction(Caption(i));
            a->setStatusTip(path);
            a->setData(i);
            connect(a, &QAction::triggered, this, [this, path, i] { emit Click(path, i); });
            added_.append(a);
        }
        menu_->setEnabled(!menu_->actions().isEmpty());
    }
    emit Change();
}

} // namespace widgets
