#include "browser/FileListModel.h"

#include "browser/DirWatchThread.h"
#include "config/MessageTable.h"
#include "platform/DirReader.h"
#include "platform/MimeTypes.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace browser {

namespace {

constexpr config::Msg kTitles[] = {config::Msg::ColName, config::Msg::ColSize, config::Msg::ColType,
                                   config::Msg::ColModified};

// Restores the busy state on every path out of a read.
struct ReadScope {
    explicit ReadScope(bool& busy) : busy_(busy)
    {
        busy_ = true;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~ReadScope()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
        busy_ = false;
    }
    bool& busy_;
};

} // namespace

TqFileListModel::TqFileListModel(QObject* parent) : TqFileListModel(platform::DirNotifyFactory(), parent) {}

TqFileListModel::TqFileListModel(platform::DirNotifyFactory notify, QObject* parent)
    : QAbstractTableModel(parent), notifyFactory_(std::move(notify))
{
    SplitMasks(QStringLiteral("*.*"), masks_);
}

TqFileListModel::~TqFileListModel()
{
    read_.reset();
    if (watcher_) {
        watcher_->Stop();
        delete watcher_;
    }
}

int TqFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ItemCount(); }

int TqFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TqFileListModel::data(const QModelIndex& index, int role) const
{
    const TqFileData* d = FileData(index.row());
    if (!d)
        return {};
    switch (role) {
    case Qt::EditRole:
        if (index.column() == clName)
            return d->storedName; // an edit starts from the name on disk
        [[fallthrough]];
    case Qt::DisplayRole:
        switch (index.column()) {
        case clName: return d->name;
        case clSize: return texts_.sizeText(*d);
        case clType: return d->typeName;
        case clDate: return texts_.dateText(*d);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == clName)
            return iconAt(d->iconIndex);
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (index.column() == clSize ? Qt::AlignRight : Qt::AlignLeft));
    case kStoredNameRole: return d->storedName;
    }
    return {};
}

Qt::ItemFlags TqFileListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const TqFileData* d = FileData(index.row());
    if (d && index.column() == clName && !d->isParent())
        f |= Qt::ItemIsEditable;
    if (d && !d->isParent())
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TqFileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* TqFileListModel::mimeData(const QModelIndexList& indexes) const
{
    // One index per column of a row: each row once, in the list's order.
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (const TqFileData* d = FileData(index.row()); d && !d->isParent())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    for (int row : rows)
        urls << QUrl::fromLocalFile(StoredPath(row));
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

QString TqFileListModel::ColumnTitle(int column) const
{
    if (column < 0 || column > 3)
        return {};
    QString t = config::MessageText(kTitles[column]);
    if (drawSortSign_ && column == sortColumn_)
        t += invertSort_ ? '-' : '+';
    return t;
}

QVariant TqFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (section == clSize ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

void TqFileListModel::setDirectory(const QString& folder)
{
    QString d = folder;
    if (!d.isEmpty() && !d.endsWith('/'))
        d += '/';
    if (d == directory_)
        return;
    directory_ = d;
    ++generation_;
    const bool watch = dirWatchEnable_;
    setDirWatchEnable(false);
    Refresh();
    setDirWatchEnable(watch);
}

void TqFileListModel::dropRows()
{
    emit readStarted();
    beginResetModel();
    rows_.clear();
    store_.Clear();
    sortKeys_.clear();
    endResetModel();
}

TFolderReadSpec TqFileListModel::readSpec() const
{
    return TFolderReadSpec{directory_,        masks_,      fileTypes_, displayDirectory_,
                           displayParentDir_, sortColumn_, invertSort_};
}

void TqFileListModel::Refresh()
{
    if (readInBackground_) {
        startBackgroundRead();
        return;
    }
    if (busy_)
        return;
    {
        ReadScope scope(busy_);
        dropRows();
        const unsigned generation = generation_;
        readTypeIcons_.clear();
        TFolderScan scan(readSpec());
        readFolder(scan);
        TFolderBatch batch = scan.take();
        beginResetModel();
        rows_ = adopt(batch, scan.spec());
        endResetModel();
        if (drawSortSign_)
            emit headerDataChanged(Qt::Horizontal, 0, 3);
        ++readCount_;
        shownGeneration_ = generation;
        if (generation != generation_) {
            // The folder or the mask changed during the read (through YieldDuringRead): what was
            // read is stale, and the request that changed it was dropped, so read once more.
            busy_ = false;
            Refresh();
            return;
        }
    }
    emit readFinished();
}

void TqFileListModel::readFolder(TFolderScan& scan)
{
    const unsigned generation = generation_;
    QElapsedTimer sinceYield;
    sinceYield.start();
    int n = 0;
    platform::ReadDir(directory_, platform::DirDetail::Full, [&](const platform::DirEntry& e) {
        scan.add(e);
        // Keeps the window alive during a long read; events are served every few milliseconds
        // rather than after each of 100,000 entries, which would cost more than the read.
        if (yieldDuringRead_ && (++n & 63) == 0 && sinceYield.elapsed() >= 10) {
            QCoreApplication::processEvents();
            sinceYield.restart();
            if (generation != generation_)
                return false;
        }
        return true;
    });
}

std::vector<int> TqFileListModel::adopt(TFolderBatch& batch, const TFolderReadSpec& spec)
{
    for (const platform::MimeFacts& f : batch.newTypes) {
        const bool folder = static_cast<int>(readTypeIcons_.size()) == batch.folderSlot;
        readTypeIcons_.push_back(iconIndexFor(f.iconName, f.genericIconName, folder));
    }
    std::vector<int> added;
    added.reserve(batch.items.size());
    for (size_t i = 0; i < batch.items.size(); ++i) {
        TqFileData& d = *batch.items[i];
        const size_t slot = static_cast<size_t>(d.iconIndex);
        d.iconIndex = slot < readTypeIcons_.size() ? readTypeIcons_[slot] : -1;
        added.push_back(store_.Add(std::move(batch.items[i])));
        sortKeys_.push_back(std::move(batch.keys[i]));
    }
    // Sorted by the worker as the list sorted when the read began; a column clicked meanwhile
    // asks for another order.
    if (spec.sortColumn != sortColumn_ || spec.invertSort != invertSort_)
        sortRows(added);
    return added;
}

void TqFileListModel::startBackgroundRead()
{
    if (read_) {
        if (readGeneration_ == generation_) {
            rereadPending_ = true; // the folder changed during its read: once more when it ends
            return;
        }
        read_.reset(); // stale: the folder or the filters changed
    }
    readTypeIcons_.clear();
    rereadPending_ = false;
    takeScheduled_ = false;
    readGeneration_ = generation_;
    // The folder shown, read again: its rows stay until the new ones are complete.
    readWhole_ = shownGeneration_ == generation_;
    filling_ = !readWhole_;
    const unsigned id = ++readId_;
    const bool wasBusy = busy_;
    busy_ = true;
    if (filling_) {
        dropRows();
        shownGeneration_ = ~0u;
    }
    read_ = std::make_unique<TFolderRead>(readSpec(), readWhole_, [this, id] {
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                if (id == readId_ && read_)
                    scheduleTake();
            },
            Qt::QueuedConnection);
    });
    if (!wasBusy)
        emit busyChanged(true);
    if (read_->waitSmall())
        takeBatches(true);
}

void TqFileListModel::scheduleTake()
{
    // One batch per turn of the event loop, after the input and the painting that wait: a timer,
    // not a posted event, since the worker may have posted the wakes of all its batches at once.
    if (takeScheduled_)
        return;
    takeScheduled_ = true;
    const unsigned id = readId_;
    QTimer::singleShot(0, this, [this, id] {
        if (id != readId_)
            return;
        takeScheduled_ = false;
        if (read_)
            takeBatches(false);
    });
}

void TqFileListModel::takeBatches(bool all)
{
    while (read_) {
        std::optional<TFolderBatch> batch = read_->take();
        if (!batch)
            break;
        const TFolderReadSpec& spec = read_->spec();
        if (readWhole_) {
            // The one batch of the read: the rows are complete, whether or not the worker has
            // told its end yet.
            dropRows();
            beginResetModel();
            rows_ = adopt(*batch, spec);
            endResetModel();
            finishBackgroundRead();
            return;
        }
        mergeRows(adopt(*batch, spec));
        if (!all)
            break;
    }
    if (read_ && read_->finished())
        finishBackgroundRead();
    else if (read_ && read_->hasReady())
        scheduleTake();
}

void TqFileListModel::mergeRows(std::vector<int> incoming)
{
    if (incoming.empty())
        return;
    emit rowsAboutToArrive();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Both runs are sorted: one pass merges them, the rows there first staying first on ties.
    std::vector<int> merged;
    merged.reserve(rows_.size() + incoming.size());
    std::vector<int> newRowOfOld(rows_.size());
    size_t i = 0, j = 0;
    while (i < rows_.size() || j < incoming.size()) {
        const bool takeOld =
            j == incoming.size() ||
            (i < rows_.size() &&
             CompareFileData(*store_.Items(incoming[j]), sortKeys_[size_t(incoming[j])], *store_.Items(rows_[i]),
                             sortKeys_[size_t(rows_[i])], sortColumn_, invertSort_) >= 0);
        if (takeOld) {
            newRowOfOld[i] = static_cast<int>(merged.size());
            merged.push_back(rows_[i++]);
        } else {
            merged.push_back(incoming[j++]);
        }
    }
    rows_ = std::move(merged);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& p : before)
        after.push_back(index(newRowOfOld[size_t(p.row())], p.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit rowsArrived();
}

void TqFileListModel::finishBackgroundRead()
{
    read_.reset();
    filling_ = false;
    busy_ = false;
    shownGeneration_ = readGeneration_;
    if (drawSortSign_)
        emit headerDataChanged(Qt::Horizontal, 0, 3);
    ++readCount_;
    emit busyChanged(false);
    emit readFinished();
    if (rereadPending_ && !read_) {
        rereadPending_ = false;
        Refresh();
    }
}

void TqFileListModel::FinishRead()
{
    if (!read_)
        return;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A change seen during the read starts one more when it ends: that one is waited for too.
    while (read_) {
        read_->waitEnded();
        takeBatches(true);
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

int TqFileListModel::iconIndexFor(const QString& iconName, const QString& genericName, bool folder)
{
    auto it = iconIndex_.constFind(iconName);
    if (it != iconIndex_.constEnd())
        return *it;
    const int index = static_cast<int>(icons_.size());
    icons_.push_back(IconSlot{iconName, genericName, folder});
    iconIndex_.insert(iconName, index);
    return index;
}

QIcon TqFileListModel::iconAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(icons_.size()))
        return {};
    if (iconCache_.size() < icons_.size())
        iconCache_.resize(icons_.size());
    QIcon& icon = iconCache_[static_cast<size_t>(index)];
    if (icon.isNull()) {
        const IconSlot& s = icons_[static_cast<size_t>(index)];
        icon = platform::MimeIcon(platform::MimeFacts{{}, s.name, s.generic});
        if (icon.isNull())
            icon = s.folder ? fallbackFolder_ : fallbackFile_;
    }
    return icon;
}

void TqFileListModel::setFallbackIcons(const QIcon& file, const QIcon& folder)
{
    fallbackFile_ = file;
    fallbackFolder_ = folder;
    iconCache_.clear();
}

void TqFileListModel::sortRows(std::vector<int>& rows) const
{
    SortEntries(
        rows, sortColumn_, invertSort_, [this](int i) { return QStringView(sortKeys_[size_t(i)]); },
        [this](int i) -> const TqFileData& { return *store_.Items(i); });
}

void TqFileListModel::resort()
{
    // Persistent indexes (selection, current row) follow their entries to the new positions.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> entries;
    entries.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before)
        entries.push_back(rows_[static_cast<size_t>(i.row())]);
    sortRows(rows_);
    std::vector<int> rowOf(static_cast<size_t>(store_.Count()));
    for (size_t r = 0; r < rows_.size(); ++r)
        rowOf[static_cast<size_t>(rows_[r])] = static_cast<int>(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after.push_back(index(rowOf[static_cast<size_t>(entries[static_cast<size_t>(k)])], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (drawSortSign_)
        emit headerDataChanged(Qt::Horizontal, 0, 3);
}

QString TqFileListModel::Mask() const { return masks_.items().join(';'); }

void TqFileListModel::setMask(const QString& text)
{
    SplitMasks(text, masks_);
    ++generation_;
    Refresh();
}

void TqFileListModel::setSortColumn(TqColumn column)
{
    sortColumn_ = column;
    resort();
}

void TqFileListModel::setDrawSortSign(bool on)
{
    if (on == drawSortSign_)
        return;
    drawSortSign_ = on;
    emit headerDataChanged(Qt::Horizontal, 0, 3);
}

void TqFileListModel::setDisplayDirectory(bool on)
{
    if (on == displayDirectory_)
        return;
    displayDirectory_ = on;
    ++generation_;
    Refresh();
}

void TqFileListModel::setDisplayParentDir(bool on)
{
    if (on == displayParentDir_)
        return;
    displayParentDir_ = on;
    if (displayDirectory_) {
        ++generation_;
        Refresh();
    }
}

void TqFileListModel::ColumnClick(int column)
{
    if (column < 0 || column > 3)
        return;
    if (column == sortColumn_)
        invertSort_ = !invertSort_;
    setSortColumn(static_cast<TqColumn>(column));
    emit OnSort(static_cast<TqColumn>(column));
}

TqFileData* TqFileListModel::FileData(int row) const
{
    if (row < 0 || row >= ItemCount())
        return nullptr;
    return store_.Items(rows_[static_cast<size_t>(row)]);
}

QString TqFileListModel::StoredPath(int row) const
{
    const TqFileData* d = FileData(row);
    return d ? directory_ + d->storedName : QString();
}

int TqFileListModel::FindItem(const QString& name) const
{
    // The stored name first: on a case-sensitive disk "a.txt" and "A.TXT" are two files.
    for (int r = 0; r < ItemCount(); ++r)
        if (FileData(r)->storedName == name)
            return r;
    const QString upper = name.toUpper();
    for (int r = 0; r < ItemCount(); ++r)
        if (FileData(r)->name.toUpper() == upper)
            return r;
    return -1;
}

void TqFileListModel::RenameItem(int row, const QString& newName)
{
    TqFileData* d = FileData(row);
    if (!d)
        return;
    d->name = newName;
    d->storedName = newName;
    sortKeys_[size_t(rows_[size_t(row)])] = SortKey(newName);
    if (!d->isFolder()) {
        // A new extension is a new type: the Type column and the icon follow the name.
        const platform::MimeFacts f = platform::MimeFactsForName(newName);
        d->typeName = f.typeName;
        d->iconIndex = iconIndexFor(f.iconName, f.genericIconName, false);
    }
    emit dataChanged(index(row, 0), index(row, 3));
}

int TqFileListModel::RowOfStoredName(const QString& storedName) const
{
    for (int r = 0; r < ItemCount(); ++r)
        if (FileData(r)->storedName == storedName)
            return r;
    return -1;
}

QString TqFileListModel::NameProblem(const QString& newName)
{
    if (newName.isEmpty())
        return tr("A file name cannot be empty.");
    if (newName == QLatin1String(".") || newName == QLatin1String(".."))
        return tr("\"%1\" cannot be used as a file name.").arg(newName);
    // A name, never a path: "/" would move the entry elsewhere, NUL would cut the name short.
    if (newName.contains('/') || newName.contains(QChar(0)))
        return tr("A file name cannot contain \"/\".");
    if (platform::EncodeFileName(newName).size() > 255)
        return tr("The name \"%1\" is too long.").arg(newName);
    return {};
}

TRenameResult TqFileListModel::RenameFile(const QString& storedName, const QString& newName)
{
    TRenameResult r;
    r.row = RowOfStoredName(storedName);
    if (newName == storedName) {
        r.ok = true;
        return r;
    }
    r.error = NameProblem(newName);
    if (r.error.isEmpty() && (directory_.isEmpty() || storedName.isEmpty()))
        r.error = tr("There is nothing to rename.");
    if (!r.error.isEmpty())
        return r;
    if (watcher_)
        watcher_->expectRename(storedName, newName);
    const int err = platform::RenameInFolder(directory_, storedName, newName);
    if (err) {
        if (watcher_)
            watcher_->forgetRename(storedName, newName);
        r.error = err == EEXIST || err == ENOTEMPTY
                      ? tr("Cannot rename \"%1\": \"%2\" already exists.").arg(storedName, newName)
                      : tr("Cannot rename \"%1\" to \"%2\": %3.")
                            .arg(storedName, newName, QString::fromLocal8Bit(std::strerror(err)));
        return r;
    }
    r.ok = true;
    RenameItem(r.row, newName);
    return r;
}

void TqFileListModel::stopWatcher()
{
    if (!watcher_)
        return;
    watcher_->Stop();
    // Deferred: the stop may come from inside the watcher's own report.
    watcher_->deleteLater();
    watcher_ = nullptr;
}

void TqFileListModel::setDirWatchEnable(bool on)
{
    if (on == dirWatchEnable_)
        return;
    stopWatcher();
    dirWatchEnable_ = on;
    if (!on || directory_.isEmpty() || !notifyFactory_)
        return;
    watcher_ = new TDirWatchThread(directory_, notifyFactory_(), watchTiming_, this);
    watcher_->setHandler([this] { WatchUpdate(); });
    watcher_->Start();
}

void TqFileListModel::WatchUpdate()
{
    bool allow = true;
    emit OnDirWatchBeforeUpdate(allow);
    if (allow) {
        Refresh();
        emit OnDirWatchAfterUpdate();
    }
}

} // namespace browser
