#pragma once
// Composes frame n of a GIF image as the animated panel shows it: the background colour chosen
// from the image, then the frames from the latest full-screen restore-to-background frame on,
// each after its predecessors' disposal. The last result is kept, so stepping to the next frame
// only applies one disposal and draws one frame.
#include <QImage>
#include <QRect>
#include <QRgb>

namespace imaging {

class GifImage;

class GifComposer {
public:
    struct Options {
        bool gifTransparent = true; // leave out each frame's transparent colour
        QRgb windowColor = 0xFFFFFFFF; // the system's window colour, the last background choice
    };

    // Background rule: the transparent colour of the image's own current frame; else the
    // image's background colour when it is transparent and has one; else the window colour.
    // keyed is set in the first case.
    static QRgb backgroundColor(const GifImage& image, QRgb windowColor, bool* keyed = nullptr);

    // Frame min(n, count - 1) on a canvas of the logical screen (ARGB32 premultiplied). Where
    // the background shows, the canvas is transparent when the background came from a
    // transparent colour and gifTransparent is on, and the background colour otherwise, so an
    // opaque pixel that happens to match the transparent colour stays visible.
    const QImage& compose(const GifImage& image, int n, const Options& options);

    // What the last compose() used.
    QRgb background() const { return background_; }
    bool backgroundLeftOut() const { return leftOut_; }
    int composedFrame() const { return frame_; }
    // Frames drawn by the last compose(); 1 when it stepped on from the previous frame.
    int framesDrawn() const { return framesDrawn_; }

    void reset();

private:
    void rebuild(const GifImage& image, int target);
    void stepTo(const GifImage& image, int target);
    void drawFrame(const GifImage& image, int k);
    void fillRect(const QRect& rect);

    const void* content_ = nullptr;
    int frame_ = -1;
    QRgb background_ = 0;
    QRgb fill_ = 0;        // pixel value of the background on the canvas
    bool leftOut_ = false;
    bool gifTransparent_ = true;
    int framesDrawn_ = 0;
    QImage canvas_;
    QImage saved_;         // the canvas under frame_ when it restores to previous
    QRect savedRect_;
};

} // namespace imaging
