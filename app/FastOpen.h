#pragma once
// Opening a file quickly: codec formats are decoded only as large as the view shows them (the
// JPEG reader's reduced decode) or taken from the decode-ahead, and shown with the record filled
// exactly as the panel's own load fills it. Everything else goes through OpenImageFile.
#include "app/Prefetch.h"
#include "imaging/CrPanel.h"

#include <QSize>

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

} // namespace app
