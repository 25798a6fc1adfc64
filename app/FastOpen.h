#pragma once
// Opening a file quickly: codec formats are decoded only as large as the view shows them (the
// JPEG reader's reduced decode) or taken from the decode-ahead, and shown with the record filled
// exactly as the panel's own load fills it. Everything else goes through OpenImageFile. The
// window's loads run on TPictureLoader's worker, which does the same and hands back the outcome.
#include "app/Prefetch.h"
#include "imaging/CrPanel.h"

#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace app {

// The busy cursor for the duration of a long piece of work, restored on every path.
class TBusyCursor {
public:
    explicit TBusyCursor(bool on);
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool on_;
};

// The box a reduced decode must cover: the panel's client area in device pixels while the view
// shrinks pictures to it (Stretch or Auto Size, not Tile); empty when pictures show at full size.
QSize DecodeFitBox(const imaging::TCrImagePanel& panel);

// The request that opening path in panel now would make.
TDecodeRequest DecodeRequestFor(const imaging::TCrImagePanel& panel, const QString& path);

// OpenImageFile with the fast paths; same result, same record, same picture on failure.
bool OpenImageFast(imaging::TCrImagePanel& panel, TDecodeAhead& ahead, const QString& path,
                   imaging::TImageFileInfo& info);

// One picture load for the window, as taken on the window's thread: what to read and how.
struct TLoadJob {
    QString path;                  // as asked for; the record gets it
    imaging::TLoadOptions options; // the panel's, for the panel's own load
    bool decodable = false;        // the codec reader's fast path applies
    TDecodeRequest request;        // that path's request, keyed by the absolute path
    TAheadDecode ahead;            // the decode ahead of this very request, running or done
};

// What a load gave, for the window's thread to show.
struct TLoadOutcome {
    TLoadJob job;
    bool cancelled = false;
    bool decoded = false; // picture is in bitmap, else in loaded
    TDecoded bitmap;
    imaging::TLoadedPicture loaded;
    imaging::TResult result;
    std::int64_t rowsDone = 0; // how far the reader got, of rowsTotal (0 when it cannot tell)
    std::int64_t rowsTotal = 0;
};

// What OpenImageFile asks first: false for an empty path or one that names nothing to load
// (the record and picture then stay as they are).
bool NamesAFile(const QString& path);

// The job that opening path in panel now makes, with the decode ahead of that very request.
TLoadJob MakeLoadJob(const imaging::TCrImagePanel& panel, TDecodeAhead& ahead, const QString& path);

// Runs a load job to its end on the calling thread; progress may cancel it.
TLoadOutcome RunLoadJob(TLoadJob job, codec::ReadProgress& progress);

// Shows an outcome as OpenImageFast would have shown the same load: same record, same picture.
bool ShowLoadOutcome(imaging::TCrImagePanel& panel, TLoadOutcome&& outcome, imaging::TImageFileInfo& info);

// The window's picture loads on a worker thread, one at a time: a newer request cancels the one
// running (its reader stops at the next row) and replaces the one waiting, so stepping through
// fifty big files decodes at most the one running and the latest. Every job started ends in
// exactly one finished signal, on the window's thread; a superseded job's says cancelled.
class TPictureLoader : public QObject {
    Q_OBJECT
public:
    explicit TPictureLoader(QObject* parent = nullptr);
    ~TPictureLoader() override; // cancels and waits for the running job; no signal follows

    std::uint64_t start(TLoadJob job);
    void cancelAll();
    bool busy() const { return running_ || waiting_; }
    // The running job's rows done and total; total 0 when its reader cannot tell.
    std::pair<std::int64_t, std::int64_t> progress() const;

signals:
    void finished(std::uint64_t id, std::shared_ptr<TLoadOutcome> outcome);

private:
    struct Pending {
        std::uint64_t id = 0;
        TLoadJob job;
    };
    void launch(Pending pending);
    void done(std::uint64_t id, std::shared_ptr<TLoadOutcome> outcome);
    void dropWaiting();

    std::uint64_t nextId_ = 0;
    bool running_ = false;
    std::uint64_t runningId_ = 0;
    std::shared_ptr<codec::ReadProgress> progress_;
    std::thread thread_;
    std::optional<Pending> waiting_;
};

// Whether two records name the same picture (file and page): a command that waited for a read
// acts only when the picture it was asked for is still the one shown.
inline bool SamePicture(const imaging::TImageFileInfo& a, const imaging::TImageFileInfo& b)
{
    return a.FileName == b.FileName && a.PageNumber == b.PageNumber && a.Kind == b.Kind;
}

// When the shown bitmap is a reduced decode, reads the file again at full size (for a larger
// view, a copy, a turn or a save). The record is left as it is. False when nothing changed.
bool EnsureFullResolution(imaging::TCrImagePanel& panel, const imaging::TImageFileInfo& info);

// The full pixels of a reduced decode read on a worker thread, for a view zoomed beyond them:
// the reduced pixels stay on screen (interpolated) until the full ones replace them, keeping the
// zoom and the scroll place. A result that comes after the picture changed is dropped.
class TFullResolutionLoader : public QObject {
    Q_OBJECT
public:
    explicit TFullResolutionLoader(imaging::TCrImagePanel* panel, QObject* parent = nullptr);
    ~TFullResolutionLoader() override; // waits for a read that is still running

    // Starts reading unless the shown bitmap is whole or a read of it is running already.
    void Start(const imaging::TImageFileInfo& info);
    bool Running() const { return future_.valid(); }

signals:
    // The full pixels are shown.
    void Loaded();

private:
    void Finished();

    imaging::TCrImagePanel* panel_;
    std::future<TDecoded> future_;
    std::uint64_t generation_ = 0;
};

} // namespace app
