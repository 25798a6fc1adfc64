#pragma once
// Opening a file quickly: codec formats are decoded only as large as the view shows them (the
// JPEG reader's reduced decode) or taken from the decode-ahead, and shown with the record filled
// exactly as the panel's own load fills it. Everything else goes through OpenImageFile.
#include "app/Prefetch.h"
#include "imaging/CrPanel.h"

#include <QObject>
#include <QSize>

#include <cstdint>
#include <future>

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
