#pragma once
// The file list's thumbnail view (IconsListView): a grid of the folder's pictures over the same
// model and selection as the report and list views. It holds thumbnails only for the rows on
// screen and a page either side, asks its loader for the missing ones, visible rows first, and
// paints whatever has arrived; scrolling never waits for a thumbnail. Ctrl+wheel sizes them.
#include "browser/ThumbnailLoader.h"

#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QTimer>

namespace browser {

class TqFileListModel;

class TThumbnailView : public QListView {
    Q_OBJECT
public:
    static constexpr int kMinSize = 48;
    static constexpr int kMaxSize = 256;
    static constexpr int kDefaultSize = 128;
    static constexpr int kSizeStep = 16;

    TThumbnailView(TqFileListModel* model, platform::TThumbnailCache cache, QWidget* parent = nullptr);

    int thumbnailSize() const { return size_; }
    void setThumbnailSize(int pixels); // kept within kMinSize..kMaxSize

    TThumbnailLoader* loader() const { return loader_; }
    // The thumbnail painted for the row at the view's size; null while none has arrived (or the
    // file has none: then the type icon shows).
    QPixmap thumbnail(int row) const;
    int heldCount() const { return int(held_.size()); }
    // The rows on screen, first and last (-1, -1 when none).
    std::pair<int, int> visibleRows() const;

    // The cell: the thumbnail's square and one line of name under it.
    QSize cellSize() const;
    QRect thumbnailRect(const QRect& cell) const;
    QRect textRect(const QRect& cell) const;

signals:
    void thumbnailSizeChanged(int pixels);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Held {
        QImage image;    // as the cache gives it (128 or 256)
        QPixmap shown;   // scaled to the view's size, made when first painted
        qint64 fileTime; // the entry's last write time it was made for
        bool failed = false;
    };
    void scheduleUpdate();
    void updateWanted();
    void arrived(const QString& path, const QImage& image, int size);
    void failed(const QString& path);
    void applySize();

    TqFileListModel* model_;
    TThumbnailLoader* loader_;
    QTimer update_;
    int size_ = kDefaultSize;
    mutable QHash<QString, Held> held_; // by full path
    QHash<QString, int> windowRows_;    // the rows held and wanted, by full path
};

} // namespace browser
