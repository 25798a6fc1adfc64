#pragma once
// Thumbnails of a folder's pictures: from the shared cache when it holds a current one, else
// made on a pool of worker threads from a reduced decode and written to the cache. The wanted
// files are worked in the order given (the view puts the visible ones first); a new list replaces
// whatever still waits, so scrolling never queues up work for rows already gone.
#include "platform/ThumbnailCache.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

namespace browser {

class TThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit TThumbnailLoader(platform::TThumbnailCache cache = platform::TThumbnailCache(), QObject* parent = nullptr);
    ~TThumbnailLoader() override;

    // Files whose pictures the codec reads (not icons, cursors, metafiles or EPS, whose readers
    // are slow or are no pictures of their own).
    static bool Thumbnailable(const QString& path);

    // Replaces the waiting work with these files, first first; files being worked on now finish.
    void setWanted(const QStringList& paths, platform::ThumbnailSize size);
    void setThreadCount(int count);

    const platform::TThumbnailCache& cache() const { return cache_; }
    // Pictures decoded so far (cache hits and known failures are not counted).
    int decodeCount() const { return decodes_; }
    // Nothing waits and nothing runs; waits at most ms for it.
    bool waitForIdle(int ms);

    // The thumbnail, as big as the size (or smaller for a small picture).
    static QImage Make(const platform::TThumbnailCache& cache, const QString& path, platform::ThumbnailSize size,
                       bool* decoded = nullptr);
    // A JPEG's EXIF thumbnail when it is at least of the normal size and of the photo's shape.
    static QImage EmbeddedThumbnail(const QString& path);

signals:
    // On the thread of the loader; a file may be reported after it stopped being wanted.
    void thumbnailReady(const QString& path, const QImage& image, int size); // a ThumbnailSize
    void thumbnailFailed(const QString& path);

private:
    struct Job {
        QString path;
        platform::ThumbnailSize size;
    };
    void drain(); // a worker: takes jobs until none waits

    platform::TThumbnailCache cache_;
    QThreadPool pool_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Job> waiting_;
    std::set<QString> running_;
    int workers_ = 0;
    int maxWorkers_;
    bool stopping_ = false;
    std::atomic<int> decodes_{0};
};

} // namespace browser
