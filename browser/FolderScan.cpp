#include "browser/FolderScan.h"

#include "platform/DirReader.h"

#include <algorithm>
#include <numeric>

namespace browser {

namespace {

// These may carry an icon of their own per file, so they are looked up per file. Names without
// an extension are too: their type comes from the whole name ("Makefile", "README").
bool perFileExtension(const QString& ext)
{
    static const QString list[] = {QStringLiteral(".exe"), QStringLiteral(".lnk"), QStringLiteral(".scr"),
                                   QStringLiteral(".ico"), QStringLiteral(".cur"), QStringLiteral(".ani")};
    return ext.isEmpty() || std::find(std::begin(list), std::end(list), ext) != std::end(list);
}

// The first rows show soon; later batches are big, since each costs the window a merge.
constexpr size_t kFirstBatch = 1024;
constexpr size_t kBatch = 16384;

} // namespace

QString SortKey(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() >= 0x80)
            return name.toUpper();
    QString key = name;
    for (QChar& c : key)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(c.unicode() - 32);
    return key;
}

void SortEntries(std::vector<int>& order, TqColumn column, bool invert, const std::function<QStringView(int)>& keyOf,
                 const std::function<const TqFileData&(int)>& dataOf)
{
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareFileData(dataOf(a), keyOf(a), dataOf(b), keyOf(b), column, invert) < 0;
    });
}

TFolderScan::TFolderScan(TFolderReadSpec spec) : spec_(std::move(spec)) {}

int TFolderScan::newSlot(const platform::MimeFacts& facts)
{
    types_.push_back(facts);
    return static_cast<int>(types_.size()) - 1;
}

int TFolderScan::typeSlot(const QString& storedName)
{
    const qsizetype dot = storedName.lastIndexOf('.');
    const QStringView view = dot < 0 ? QStringView() : QStringView(storedName).mid(dot);
    // Most folders hold runs of one extension: the last answer is checked before the cache.
    if (!lastExtension_.isEmpty() && view.compare(lastExtension_, Qt::CaseInsensitive) == 0)
        return lastSlot_;
    const QString ext = view.toString().toLower();
    const bool perFile = perFileExtension(ext);
    if (!perFile) {
        auto it = extensionSlots_.constFind(ext);
        if (it != extensionSlots_.constEnd()) {
            lastExtension_ = ext;
            lastSlot_ = *it;
            return *it;
        }
    }
    const int slot = newSlot(platform::MimeFactsForName(storedName));
    if (!perFile) {
        extensionSlots_.insert(ext, slot);
        lastExtension_ = ext;
        lastSlot_ = slot;
    }
    return slot;
}

void TFolderScan::add(const platform::DirEntry& e)
{
    if (!PassesAttributeFilter(e.attributes, spec_.fileTypes))
        return;
    const QString name = platform::DecodeFileName(e.name);
    const bool folder = e.attributes & platform::kAttrDirectory;
    if (!folder && !MatchesMaskList(MaskKey(name), &spec_.masks))
        return;
    if (folder && (name == QLatin1String(".") || !spec_.displayDirectory ||
                   (name == QLatin1String("..") && !spec_.displayParentDir)))
        return;
    auto d = std::make_unique<TqFileData>();
    d->attributes = e.attributes;
    d->storedName = name;
    d->name = DisplayName(name);
    d->setSize(folder ? 0 : e.size);
    d->lastWriteTime = FileTimeFromUnixNs(e.mtimeNs);
    if (folder && folderSlot_ < 0)
        folderSlot_ = newSlot(platform::MimeFactsForFolder());
    d->iconIndex = folder ? folderSlot_ : typeSlot(name);
    d->typeName = types_[static_cast<size_t>(d->iconIndex)].typeName;
    pending_.keys.push_back(SortKey(d->name));
    pending_.items.push_back(std::move(d));
}

TFolderBatch TFolderScan::take()
{
    TFolderBatch b = std::move(pending_);
    pending_ = {};
    b.newTypes.assign(types_.begin() + static_cast<std::ptrdiff_t>(typesSent_), types_.end());
    typesSent_ = types_.size();
    std::vector<int> order(b.items.size());
    std::iota(order.begin(), order.end(), 0);
    SortEntries(
        order, spec_.sortColumn, spec_.invertSort, [&](int i) { return QStringView(b.keys[size_t(i)]); },
        [&](int i) -> const TqFileData& { return *b.items[size_t(i)]; });
    TFolderBatch sorted;
    sorted.newTypes = std::move(b.newTypes);
    sorted.folderSlot = folderSlot_;
    sorted.items.reserve(order.size());
    sorted.keys.reserve(order.size());
    for (int i : order) {
        sorted.items.push_back(std::move(b.items[size_t(i)]));
        sorted.keys.push_back(std::move(b.keys[size_t(i)]));
    }
    return sorted;
}

void TReadProgress::names(size_t count, bool complete)
{
    const std::lock_guard lock(mutex_);
    names_ = count;
    namesComplete_ = complete;
    changed_.notify_all();
}

void TReadProgress::end()
{
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

bool TReadProgress::waitSmall()
{
    // Far more than a small local folder needs, even on a loaded machine; a volume slower than
    // this goes on in the background.
    constexpr auto kNamesWait = std::chrono::milliseconds(150);
    constexpr auto kSmallWait = std::chrono::milliseconds(500);
    std::unique_lock lock(mutex_);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (names_ > kSmallFolder)
            return false; // however fast the worker: a big folder always arrives later
        if (ended_)
            return true;
        const auto deadline = start + (namesComplete_ ? kSmallWait : kNamesWait);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        changed_.wait_until(lock, deadline);
    }
}

void TReadProgress::waitEnded()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
}

bool TReadProgress::ended()
{
    const std::lock_guard lock(mutex_);
    return ended_;
}

TFolderRead::TFolderRead(TFolderReadSpec spec, bool whole, std::function<void()> wake)
    : spec_(std::move(spec)), wake_(std::move(wake))
{
    worker_ = std::thread([this, whole] { run(whole); });
}

TFolderRead::~TFolderRead()
{
    cancel_ = true;
    worker_.join();
}

void TFolderRead::run(bool whole)
{
    TFolderScan scan(spec_);
    platform::TDirBatches how;
    if (!whole) {
        how.firstBatch = kFirstBatch;
        how.batchSize = kBatch;
    }
    how.cancel = &cancel_;
    how.onNames = [this](size_t n, bool complete) { progress_.names(n, complete); };
    auto publish = [&] {
        TFolderBatch b = scan.take();
        {
            const std::lock_guard lock(mutex_);
            ready_.push_back(std::move(b));
        }
        wake_();
    };
    platform::ReadDirBatches(spec_.directory, platform::DirDetail::Full, how,
                             [&](std::span<const platform::DirEntry> entries) {
                                 for (const platform::DirEntry& e : entries) {
                                     if (cancel_.load(std::memory_order_relaxed))
                                         return false; // a newer read waits for this one to end
                                     scan.add(e);
                                 }
                                 if (!whole && !cancel_)
                                     publish();
                                 return !cancel_.load();
                             });
    if (whole && !cancel_)
        publish(); // also for a folder that could not be read: it lists nothing
    progress_.end();
    if (!cancel_)
        wake_();
}

std::optional<TFolderBatch> TFolderRead::take()
{
    const std::lock_guard lock(mutex_);
    if (ready_.empty())
        return std::nullopt;
    TFolderBatch b = std::move(ready_.front());
    ready_.pop_front();
    return b;
}

bool TFolderRead::hasReady()
{
    const std::lock_guard lock(mutex_);
    return !ready_.empty();
}

bool TFolderRead::finished()
{
    // Every batch is queued before the end is told.
    const bool ended = progress_.ended();
    const std::lock_guard lock(mutex_);
    return ended && ready_.empty();
}

} // namespace browser
