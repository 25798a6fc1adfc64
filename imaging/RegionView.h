#pragma once
// A picture too large to hold whole is shown from its reduced decode; a view beyond those
// pixels (100 %, or any zoom past them) gets the full pixels of the part it shows, read on a
// worker: a newer part stops the read under way, the latest request wins, and meanwhile the
// panel paints the reduced picture scaled up. Pictures that can be held are left to the full
// read.
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace imaging {

class TCustomSpecImagePanel;

class TRegionLoader : public QObject {
    Q_OBJECT
public:
    struct Source {
        QString path;
        int page = 0;
    };
    // source names the shown picture's file when a part is asked for.
    TRegionLoader(TCustomSpecImagePanel* panel, std::function<Source()> source, QObject* parent = nullptr);
    ~TRegionLoader() override; // stops and waits for a read under way

    // Reads the part (picture pixels) with a margin around it, unless the picture can be held
    // whole or the detail shown covers it already.
    void Request(QRect area);
    bool Running() const { return running_.valid(); }

signals:
    // A part is shown; status is the codec's (1 on success).
    void Read(QRect area, int status);

private:
    struct Job {
        Source source;
        QRect area;
        std::uint64_t generation = 0;
        std::uint32_t background = 0;
    };
    struct Result {
        QImage image;
        QRect area;
        int status = 0;
    };
    void StartNext();
    void Finished();

    TCustomSpecImagePanel* panel_;
    std::function<Source()> source_;
    std::optional<Job> pending_;
    Job current_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::future<Result> running_;
};

} // namespace imaging
