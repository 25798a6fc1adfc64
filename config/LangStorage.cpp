#include "config/LangStorage.h"

#include <QHash>
#include <QWidget>

namespace config {

namespace {

QString className(const QObject* o)
{
    const QString full = QString::fromLatin1(o->metaObject()->className());
    const qsizetype colon = full.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? full : full.mid(colon + 2);
}

// A key that names equal without regard to case share: the length and each character's folded
// form where that is ASCII (some other characters fold to ASCII ones, the Kelvin sign to k). The
// name comparison decides among the few names that share a key.
QString nameKey(const QString& name)
{
    QString key(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const QChar folded = c.isSurrogate() ? QChar(0x80) : c.toCaseFolded();
        key[i] = folded.unicode() < 0x80 ? folded : QChar(0x80);
    }
    return key;
}

// Objects owned by owner, at any depth, in the order findChildren gives them (each object, then
// what it owns); visit returns false to stop the walk.
template <typename Visit> bool walkOwned(const QObject* owner, Visit& visit)
{
    for (QObject* o : owner->children())
        if (!visit(o) || !walkOwned(o, visit))
            return false;
    return true;
}

} // namespace

const QStringList kMainFormStoredProps = {
    "AboutItem.Caption",
    "AddBMItem.Caption",
    "AnimateItem.Caption",
    "ArrangeItem.Caption",
    "AssoProgramItem.Caption",
    "AutoSizeBtn.Caption",
    "AutoSizeItem.Caption",
    "BrowserItem.Caption",
    "byDateItem.Caption",
    "byNameItem.Caption",
    "bySizeItem.Caption",
    "byTypeItem.Caption",
    "CloseOpenFileItem.Caption",
    "ConfigureBMItem.Caption",
    "ConfigureProgramsItem.Caption",
    "ConvertItem.Caption",
    "CopyBmSeparatorItem.Caption",
    "CopyBrowseItem.Caption",
    "CopyConfigureBmItem.Caption",
    "CopyItem.Caption",
    "CopyToItem.Caption",
    "DeleteItem.Caption",
    "DetailsItem.Caption",
    "EditFiltersItem.Caption",
    "ExitItem.Caption",
    "ExtractSelIconsItem.Caption",
    "FileCopyToItem.Caption",
    "FileDeleteItem.Caption",
    "FileMoveToItem.Caption",
    "FilePropItem.Caption",
    "FileRenameItem.Caption",
    "FlipItem.Caption",
    "FullScreenItem.Caption",
    "iConvertItem.Caption",
    "iCopyItem.Caption",
    "iExtractSelIconsItem.Caption",
    "LetterItem.Caption",
    "MenuItem1.Caption",
    "MenuItem2.Caption",
    "MoveBmSeparatorItem.Caption",
    "MoveBrowseItem.Caption",
    "MoveConfigureBmItem.Caption",
    "MoveToItem.Caption",
    "mRefreshDirItem.Caption",
    "NextFrameItem.Caption",
    "OptionsItem.Caption",
    "pAddBMItem.Caption",
    "pConfigureBMItem.Caption",
    "pConvertItem.Caption",
    "pCopyItem.Caption",
    "PrevFrameItem.Caption",
    "PropItem.Caption",
    "QuickFilterItem.Caption",
    "RandomOrderItem.Caption",
    "RefreshDirItem.Caption",
    "RemoveWallpaperItem.Caption",
    "RenameItem.Caption",
    "Rotate180Item.Caption",
    "Rotate90Item.Caption",
    "RunWithItem.Caption",
    "SaveLocalesItem.Caption",
    "SetWallpaperItem.Caption",
    "ShowAllFilesItem.Caption",
    "ShowAllSupItem.Caption",
    "ShowCursorsItem.Caption",
    "ShowIconLibsItem.Caption",
    "ShowIconsItem.Caption",
    "ShowImagesItem.Caption",
    "SlideShowItem.Caption",
    "SmallIconsItem.Caption",
    "StatusbarItem.Caption",
    "StretchItem.Caption",
    "TileItem.Caption",
    "ToolbarItem.Caption",
    "WpCenterItem.Caption",
    "WpPositionItem.Caption",
    "WpStretchFitItem.Caption",
    "WpTileItem.Caption",
    "WWWItem.Caption",
};

TLangFormStorage::TLangFormStorage(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("LangStorage")); }

TLangFormStorage::~TLangFormStorage() { destroying_ = true; }

QStringList TLangFormStorage::StoredProps() const
{
    QStringList lines;
    for (const Prop& p : props_)
        lines.append(p.line);
    return lines;
}

QObject* TLangFormStorage::component(int line) const
{
    return line >= 0 && line < props_.size() ? props_.at(line).component.data() : nullptr;
}

void TLangFormStorage::SetStoredProps(const QStringList& lines)
{
    // Lines that name the same text keep their component; others wait for resolving.
    QList<Prop> next;
    for (const QString& line : lines) {
        Prop p{line, nullptr};
        for (const Prop& old : props_)
            if (old.line == line)
                p.component = old.component;
        next.append(p);
    }
    props_ = next;
    for (const Prop& p : props_)
        if (p.component)
            watch(p.component);
}

void TLangFormStorage::resolve()
{
    // The names the lines look for, each bound to the first object of that name without regard
    // to case, all found in one walk over what the owner holds: the main window holds hundreds
    // of objects, and its 79 lines name 79 of them.
    struct Wanted {
        QString name;
        QObject* found = nullptr;
    };
    QList<Wanted> wanted;
    QList<qsizetype> wantedOf(props_.size(), -1);
    QHash<QString, QList<qsizetype>> byKey;
    for (qsizetype i = 0; i < props_.size(); ++i) {
        const QString& line = props_.at(i).line;
        const qsizetype dot = line.indexOf(QLatin1Char('.'));
        const QString left = dot < 0 ? QString() : line.left(dot).trimmed();
        const QString right = dot < 0 ? QString() : line.mid(dot + 1).trimmed();
        if (left.isEmpty() || right.isEmpty() || !parent())
            continue;
        QList<qsizetype>& bucket = byKey[nameKey(left)];
        for (qsizetype w : bucket)
            if (wanted.at(w).name.compare(left, Qt::CaseInsensitive) == 0)
                wantedOf[i] = w;
        if (wantedOf[i] < 0) {
            wantedOf[i] = wanted.size();
            bucket.append(wanted.size());
            wanted.append({left});
        }
    }
    qsizetype open = wanted.size();
    auto visit = [&](QObject* o) {
        const QString name = o->objectName();
        if (name.isEmpty())
            return true;
        const auto bucket = byKey.constFind(nameKey(name));
        if (bucket == byKey.cend())
            return true;
        for (qsizetype w : *bucket)
            if (!wanted.at(w).found && wanted.at(w).name.compare(name, Qt::CaseInsensitive) == 0) {
                wanted[w].found = o;
                --open;
            }
        return open > 0;
    };
    if (open > 0)
        walkOwned(parent(), visit);
    for (qsizetype i = props_.size() - 1; i >= 0; --i) {
        QObject* found = wantedOf.at(i) < 0 ? nullptr : wanted.at(wantedOf.at(i)).found;
        if (!found) {
            props_.removeAt(i);
            continue;
        }
        props_[i].component = found;
        watch(found);
    }
}

void TLangFormStorage::watch(QObject* component)
{
    connect(component, &QObject::destroyed, this, &TLangFormStorage::removed, Qt::UniqueConnection);
}

void TLangFormStorage::removed(QObject* component)
{
    if (destroying_)
        return;
    for (qsizetype i = props_.size() - 1; i >= 0; --i)
        if (props_.at(i).component == component || props_.at(i).component.isNull())
            props_.removeAt(i);
}

QString TLangFormStorage::SectionName(const QObject* object)
{
    if (!object)
        return {};
    if (const auto* w = qobject_cast<const QWidget*>(object)) {
        if (w->isWindow())
            return className(w);
        // A widget that is not a window always has one above it.
        return className(w->window()) + w->objectName();
    }
    const auto* ownerWindow = qobject_cast<const QWidget*>(object->parent());
    if (ownerWindow && ownerWindow->isWindow())
        return QStringLiteral("%1.%2").arg(className(ownerWindow), object->objectName());
    return object->objectName();
}

QString TLangFormStorage::StoredPropsIniSection() const
{
    return storedPropsSection_.isEmpty() ? SectionName(parent()) + QStringLiteral("_StoredProps") : storedPropsSection_;
}

QString TLangFormStorage::MessagesIniSection() const
{
    return messagesSection_.isEmpty() ? SectionName(parent()) + QStringLiteral("_Messages") : messagesSection_;
}

} // namespace config
