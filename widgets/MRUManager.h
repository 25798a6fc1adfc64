#pragma once
// A short list of recent strings (the bookmarks) and the menu items that show it. The list has a
// capacity and a mode: appending puts a new string last and drops the oldest from the front;
// inserting puts it first and drops from the end. A string already there (compared without
// regard to case) moves instead of doubling.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>


namespace platform {
class ProfileFile;
}

namespace widgets {

enum class TRecentMode { rmInsert, rmAppend };

class TRecentStrings {
public:
    int Capacity = 20;
    TRecentMode Mode = TRecentMode::rmAppend;

    void Add(const QString& s);
    void Remove(int index);
    void Clear() { items_.clear(); }
    void Assign(const QStringList& items);
    int IndexOf(const QString& s) const;
    int Count() const { return int(items_.size()); }
    const QStringList& items() const { return items_; }

private:
    void trim();
    QStringList items_;
};

class TMRUManager : public QObject {
    Q_OBJECT
public:
    explicit TMRUManager(QObject* parent = nullptr);

    TRecentStrings& Strings() { return strings_; }
    const QStringList& items() const { return strings_.items(); }
    void Add(const QString& s);
    void Assign(const QStringList& items);

    // Section layout: "Item_0", "Item_1", ... in list order. Loading reads Item_<capacity-1>
    // down to Item_0, skipping empty or missing ones, each added in the current mode.
    void LoadFromIni(const platform::ProfileFile& file, const QString& section);
    bool SaveToIni(platform::ProfileFile& file, const QString& section) const;

    // The menu that receives one item per string after its own items; rebuilt on every change.
    void SetRecentMenu(QMenu* menu);
    QMenu* RecentMenu() const { return menu_; }
    bool ShowAccelChar = true;
    int AccelDelta = 1;
    // The caption of item n (from 0): "&", the accelerator character, a blank and the string.
    QString Caption(int n) const;

signals:
    void Click(const QString& path, int index);
    void Change();

private:
    void rebuild();

    TRecentStrings strings_;
    QPointer<QMenu> menu_;
    QList<QPointer<QAction>> added_;
};

} // namespace widgets
