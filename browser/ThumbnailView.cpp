#include "browser/ThumbnailView.h"

#include "browser/FileListModel.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace browser {

namespace {
constexpr int kPadding = 6;
// Work asked while the scroll bar moves is coalesced into one request per frame or so.
constexpr int kUpdateDelayMs = 15;
} // namespace

TThumbnailView::TThumbnailView(TqFileListModel* model, platform::TThumbnailCache cache, QWidget* parent)
    : QListView(parent), model_(model), loader_(new TThumbnailLoader(std::move(cache), this))
{
    setObjectName(QStringLiteral("IconsListView"));
    setModel(model);
    setModelColumn(clName);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(4000);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    update_.setSingleShot(true);
    update_.setInterval(kUpdateDelayMs);
    connect(&update_, &QTimer::timeout, this, &TThumbnailView::updateWanted);
    connect(loader_, &TThumbnailLoader::thumbnailReady, this, &TThumbnailView::arrived);
    connect(loader_, &TThumbnailLoader::thumbnailFailed, this, &TThumbnailView::failed);
    connect(model, &QAbstractItemModel::modelReset, this, &TThumbnailView::scheduleUpdate);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TThumbnailView::scheduleUpdate);
    connect(model, &QAbstractItemModel::dataChanged, this, &TThumbnailView::scheduleUpdate);
    applySize();
}

QSize TThumbnailView::cellSize() const
{
    return QSize(size_ + 2 * kPadding, size_ + fontMetrics().height() + 3 * kPadding);
}

QRect TThumbnailView::thumbnailRect(const QRect& cell) const
{
    return QRect(cell.x() + kPadding, cell.y() + kPadding, size_, size_);
}

QRect TThumbnailView::textRect(const QRect& cell) const
{
    return QRect(cell.x() + 2, cell.y() + 2 * kPadding + size_, cell.width() - 4, fontMetrics().height());
}

void TThumbnailView::setThumbnailSize(int pixels)
{
    pixels = std::clamp(pixels, kMinSize, kMaxSize);
    if (pixels == size_)
        return;
    const bool otherCache = platform::ThumbnailSizeFor(pixels) != platform::ThumbnailSizeFor(size_);
    size_ = pixels;
    if (otherCache)
        held_.clear(); // the sharper (or the smaller) files are wanted now
    for (Held& h : held_)
        h.shown = QPixmap();
    applySize();
    emit thumbnailSizeChanged(size_);
}

void TThumbnailView::applySize()
{
    setGridSize(cellSize());
    setIconSize(QSize(size_, size_));
    doItemsLayout();
    scheduleUpdate();
}

void TThumbnailView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            setThumbnailSize(size_ + steps * kSizeStep);
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void TThumbnailView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    scheduleUpdate();
}

void TThumbnailView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    scheduleUpdate();
}

void TThumbnailView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    scheduleUpdate();
}

void TThumbnailView::scheduleUpdate()
{
    if (!update_.isActive())
        update_.start();
}

std::pair<int, int> TThumbnailView::visibleRows() const
{
    const int count = model_->rowCount();
    if (count == 0 || !isVisible())
        return {-1, -1};
    const int height = viewport()->height();
    // Rows lie in reading order, so the first row reaching into the viewport and the first row
    // below it are found by halving.
    auto firstWhere = [&](auto pred) {
        int lo = 0, hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (pred(visualRect(model_->index(mid, clName))))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const int first = firstWhere([](const QRect& r) { return r.bottom() >= 0; });
    const int end = firstWhere([height](const QRect& r) { return r.top() >= height; });
    if (first >= end)
        return {-1, -1};
    return {first, end - 1};
}

void TThumbnailView::updateWanted()
{
    if (!isVisible()) {
        // A hidden view holds nothing and asks for nothing.
        held_.clear();
        windowRows_.clear();
        loader_->setWanted({}, platform::ThumbnailSizeFor(size_));
        return;
    }
    const auto [first, last] = visibleRows();
    QStringList wanted;
    QHash<QString, int> window;
    if (first >= 0) {
        const int page = last - first + 1;
        const int count = model_->rowCount();
        auto consider = [&](int row) {
            const TqFileData* d = model_->FileData(row);
            if (!d || d->isFolder())
                return;
            const QString path = model_->Directory() + d->storedName;
            window.insert(path, row);
            auto it = held_.find(path);
            if (it != held_.end() && it->fileTime != d->lastWriteTime)
                held_.erase(it), it = held_.end();
            if (it == held_.end() && TThumbnailLoader::Thumbnailable(path))
                wanted << path;
        };
        // On screen first, then the page below (where one usually scrolls), then the page above.
        for (int r = first; r <= last; ++r)
            consider(r);
        for (int r = last + 1; r < std::min(count, last + 1 + page); ++r)
            consider(r);
        for (int r = first - 1; r >= std::max(0, first - page); --r)
            consider(r);
    }
    // What left the window is dropped: memory stays bounded by three pages of thumbnails.
    for (auto it = held_.begin(); it != held_.end();)
        it = window.contains(it.key()) ? std::next(it) : held_.erase(it);
    windowRows_ = std::move(window);
    loader_->setWanted(wanted, platform::ThumbnailSizeFor(size_));
}

void TThumbnailView::arrived(const QString& path, const QImage& image, int size)
{
    const auto row = windowRows_.constFind(path);
    if (row == windowRows_.constEnd() || platform::ThumbnailSize(size) != platform::ThumbnailSizeFor(size_))
        return;
    const TqFileData* d = model_->FileData(*row);
    if (!d)
        return;
    held_.insert(path, Held{image, QPixmap(), d->lastWriteTime, false});
    update(model_->index(*row, clName));
}

void TThumbnailView::failed(const QString& path)
{
    const auto row = windowRows_.constFind(path);
    if (row == windowRows_.constEnd())
        return;
    const TqFileData* d = model_->FileData(*row);
    if (d)
        held_.insert(path, Held{QImage(), QPixmap(), d->lastWriteTime, true});
}

QPixmap TThumbnailView::thumbnail(int row) const
{
    const QString path = model_->StoredPath(row);
    auto it = held_.find(path);
    if (it == held_.end() || it->failed)
        return {};
    if (it->shown.isNull()) {
        const QImage& img = it->image;
        const QImage fitted = img.width() > size_ || img.height() > size_
                                  ? img.scaled(size_, size_, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : img;
        it->shown = QPixmap::fromImage(fitted);
    }
    return it->shown;
}

} // namespace browser
