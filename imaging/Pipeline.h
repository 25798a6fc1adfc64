#pragma once
// The conversion pipeline without a window: a file loaded as the picture panel shows it, then
// flattened to a bitmap, resized, written at the chosen depth. The panel's save and zorvex-cli
// both run it, so the command line converts exactly as the window does. Runs on any thread.
#include "imaging/Crde96.h"
#include "imaging/Graphic.h"
#include "imaging/ImageFileInfo.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace imaging {

class BitmapGraphic;
class GifComposer;
class GifImage;

// What a load or a save came to. A failure carries its reason; a save of an empty picture
// writes nothing and is no failure (the conversion passes it silently).
struct TResult {
    enum Outcome : std::uint8_t { rsDone, rsNothing, rsFailed };
    Outcome Result = rsDone;
    QString Text; // the reason of a failure

    bool Ok() const { return Result != rsFailed; }
    static TResult Failure(QString text) { return {rsFailed, std::move(text)}; }
};

// -- loading --

struct TLoadOptions {
    bool Dither = true;
    int Page = 0;                  // the TIFF page, from 0
    QColor Background = Qt::white; // under cursors and under alpha of codec pictures
    int DisplayDepth = 0;          // the screen's depth; 0 asks where the load runs
    // When both are > 0, a codec reader with a cheap reduced decode (JPEG's DCT scaling) may
    // return the smallest picture that still covers this box, in the upright picture's terms.
    int FitWidth = 0;
    int FitHeight = 0;
    codec::ReadProgress* Progress = nullptr; // a load run for a window: its cancel and progress
};

struct TLoadedPicture {
    std::unique_ptr<Graphic> Picture;
    TImageFileInfo Info;
};

// Loads path by its extension as the panel does: GIF through the GIF decoder, icons and
// metafiles through our readers, cursors onto the background, every other file through the
// codec's probe and reader. The probe decides for GIF files too: one it refuses is not loaded.
// On success Info is filled (Truncated when the file ended early); on failure there is no
// picture and Info is cleared but for FileName and LoadError, the reason.
TResult LoadPicture(const QString& path, const TLoadOptions& options, TLoadedPicture& out);

// -- drawing what is not a bitmap --

// graphic drawn at size on color, pixelRatio device pixels to a pixel: how the panel shows and
// saves icons and metafiles. Null when the size is empty or too large to hold.
std::unique_ptr<BitmapGraphic> RenderOnColor(const Graphic& graphic, QSize size, qreal pixelRatio, const QColor& color);
// The cursor's first image at its own size on color, as the panel shows cursors; null and the
// reason when the file holds none.
std::unique_ptr<BitmapGraphic> CursorOnColor(const QString& path, const QColor& color, QString& error);
// Frame n of gif composed as the animated panel shows it, on color where the frames leave the
// background out; composer keeps its work for the next frame.
QImage ComposeGifFrame(GifComposer& composer, const GifImage& gif, int n, const QColor& color, bool gifTransparent);

// -- saving --

// How a save draws a graphic that is not a bitmap: icons at their own size, metafiles at
// MetafileSize (empty: their own), both on Background. A caller that runs a save on every core
// turns ResizeOnThreads off, so that one save does not start threads of its own besides.
struct TSaveContext {
    QColor Background = Qt::white;
    QSize MetafileSize;
    bool ResizeOnThreads = true;
};

// Saves any graphic: a GIF image as its own current frame alone, an icon or metafile drawn as
// context says, a bitmap as it is; then resized smoothly to width x height when both are
// non-zero, and written with kind's writer at the depth option (Automatic from info.Bits).
// rsNothing without writing when the graphic is empty.
TResult SaveGraphic(const Graphic& graphic, const TImageFileInfo& info, const QString& path, ImageKind kind,
                    ColorDepthOption depth, int width, int height, const TWriteOptions& options,
                    const TSaveContext& context = {});

} // namespace imaging
