#pragma once
// Opening a file quickly: codec formats are decoded only as large as the view shows them (the
// JPEG reader's reduced decode) or taken from the decode-ahead, and shown with the record filled
// exactly as the panel's own load fills it. Everything else goes through OpenImageFile. The
// window's loads run on its TReadWorker (RunLoadJob), which does the same and hands back the outcome.
#include "app/Prefetch.h"
#include "imaging/CrPanel.h"
#include "imaging/OffThread.h"

#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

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

} // namespace app
