#pragma once
// The picture panel of the main and the full-screen window: loads any supported file by name
// and saves what it shows in a codec format with the user's writer options, both through the
// conversion pipeline (Pipeline.h), which adds only the panel's options and what it shows.
#include "imaging/Crde96.h"
#include "imaging/GifPanel.h"
#include "imaging/ImageFileInfo.h"
#include "imaging/Pipeline.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace imaging {

class TReadWorker;

class TCrImagePanel : public TgImagePanel {
    Q_OBJECT
public:
    explicit TCrImagePanel(QWidget* parent = nullptr);

    bool Dither() const { return dither_; }
    void SetDither(bool value) { dither_ = value; }
    int JPEGQuality() const { return jpegQuality_; }
    void SetJPEGQuality(int value); // kept within 0 ... 100
    int JPEGSmooth() const { return jpegSmooth_; }
    void SetJPEGSmooth(int value); // kept within 0 ... 100
    bool PNGInterlaced() const { return pngInterlaced_; }
    void SetPNGInterlaced(bool value) { pngInterlaced_ = value; }
    TCrTIFFCompression TIFFCompression() const { return tiffCompression_; }
    void SetTIFFCompression(TCrTIFFCompression value) { tiffCompression_ = value; }
    bool TIFFAppend() const { return tiffAppend_; }
    void SetTIFFAppend(bool value) { tiffAppend_ = value; }
    // WebP: a quality below 0 takes the JPEG quality; lossless makes quality the effort.
    int WebPQuality() const { return webpQuality_; }
    bool WebPLossless() const { return webpLossless_; }
    void SetWebPOptions(int quality, bool lossless)
    {
        webpQuality_ = std::min(quality, 100);
        webpLossless_ = lossless;
    }
    int TIFFPageNumber() const { return tiffPageNumber_; }
    void SetTIFFPageNumber(int value) { tiffPageNumber_ = value; }

    // The load as the panel asks for it: its dither flag, TIFF page, colour and screen depth.
    TLoadOptions LoadOptions() const;
    // The writer options as the panel holds them.
    TWriteOptions WriteOptions() const;

    // Loads path into the picture and fills info. On failure the picture is empty and info is
    // cleared but for its FileName and LoadError.
    TResult LoadImageFile(const QString& path, TImageFileInfo& info);
    // Shows what LoadPicture gave (an empty picture after a failure) and fills info from it.
    TResult ShowLoaded(TLoadedPicture&& loaded, const TResult& result, TImageFileInfo& info);
    // Saves what the panel shows (icons and metafiles as shown, on Color); width and height 0
    // mean no resizing. rsNothing when there is nothing to save, rsFailed with the reason.
    TResult SaveImageFile(const TImageFileInfo& info, const QString& path, ImageKind kind, ColorDepthOption depth,
                          int width, int height);

    // Runs a long read off the window's thread while the window keeps painting. False, without
    // running it, while another read for this panel waits (a timer fired during the wait).
    bool ReadServingPaint(const std::function<void()>& read);
    bool Reading() const { return reading_; }

    // "Rotate 90° Clockwise", "Rotate 180°", "Flip": only for a bitmap picture of a non-empty
    // info; false (picture unchanged) otherwise or when the turn fails.
    bool Rotate90(const TImageFileInfo& info);
    bool Rotate180(const TImageFileInfo& info);
    bool Flip(const TImageFileInfo& info);
    // A quarter turn counter-clockwise, and a mirror left to right; the same terms.
    bool Rotate270(const TImageFileInfo& info);
    bool Mirror(const TImageFileInfo& info);

    // The page part of "Next frame (page)" / "Previous frame (page)": for a TIFF that is not a
    // steppable GIF, moves TIFFPageNumber by delta and gives true; the caller then reopens the
    // file keeping that page number.
    bool StepTIFFPage(const TImageFileInfo& info, int delta);

private:
    bool Turn(const TImageFileInfo& info, codec::Status (*turn)(codec::Bitmap&, int));
    bool FullPixels(const TImageFileInfo& info, codec::Bitmap& out, QString& error);

    bool dither_ = true;
    int jpegQuality_ = 80;
    int webpQuality_ = -1;
    bool webpLossless_ = false;
    int jpegSmooth_ = 0;
    bool pngInterlaced_ = false;
    TCrTIFFCompression tiffCompression_ = coLZW;
    bool tiffAppend_ = false;
    int tiffPageNumber_ = 0;
    bool reading_ = false;
};

// The full pixels of a reduced decode (a fitted view of a photo), read on the window's worker for
// what needs every pixel: a copy, a turn, a save, full screen, a zoom beyond them. The window
// goes on answering keys and the mouse meanwhile. What asks for them acts once they are shown,
// and only if the same picture (file and page) is still shown then: a newer load cancels the read
// and drops what waited for it, nothing half done. What asks while a read of the same picture
// runs waits for that read, in order; nothing reads the file twice.
class TFullPixelReads : public QObject {
    Q_OBJECT
public:
    struct Host {
        TCrImagePanel* panel = nullptr;
        TReadWorker* reads = nullptr;          // the window's loader: its loads supersede these reads
        std::function<TImageFileInfo()> shown; // the window's record of the picture shown
        std::function<bool()> loadPending;     // a newer picture is on its way
    };
    explicit TFullPixelReads(Host host, QObject* parent = nullptr);

    enum class Outcome {
        Full,    // the shown picture holds its full pixels (at once when it did already)
        Unread,  // the file could not be read again: the reduced pixels are still shown
        Dropped, // another picture came first, or a newer load cancelled the read: hands off
    };
    using Act = std::function<void(Outcome)>;
    // Runs act with the outcome: at once when the shown picture is no reduced bitmap, else when
    // its full pixels are in. Every act is called exactly once, unless the window closes first.
    void WhenFull(Act act);
    bool Reading() const { return reading_; }
    // The size of the file being read as the read started (0 when none), for the busy cursor.
    qint64 ReadingBytes() const;

signals:
    void ReadingChanged(bool reading);
    void Loaded(); // the full pixels replaced the reduced ones

private:
    struct Read;
    struct Pixels;
    void finished(const std::shared_ptr<Read>& read, bool cancelled, Pixels& pixels);
    void setReading(bool on);

    Host host_;
    std::shared_ptr<Read> current_; // the read of the picture shown, if any
    bool reading_ = false;
    std::uint64_t unreadGeneration_ = 0; // the picture whose file could not be read again
};

// Whether two records name the same picture (file and page): what waited for a read acts only
// when the picture it was asked for is still the one shown.
inline bool SamePicture(const TImageFileInfo& a, const TImageFileInfo& b)
{
    return a.FileName == b.FileName && a.PageNumber == b.PageNumber && a.Kind == b.Kind;
}

// The guarded load the windows use: false for an empty path or a missing file (info and
// picture untouched) and for any failure (its reason in info.LoadError). The codec's read
// runs off the window's thread, which keeps painting; files above kBusyCursorBytes show the
// busy cursor while they load.
inline constexpr qint64 kBusyCursorBytes = 30000;
bool OpenImageFile(TCrImagePanel& panel, const QString& path, TImageFileInfo& info);

} // namespace imaging
