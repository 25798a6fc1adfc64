#pragma once
// The picture panel of the main and the full-screen window: loads any supported file by name
// (the holder's readers for GIF, icons and metafiles, the cursor loader, the codec for the
// rest) and saves what it shows in a codec format with the user's writer options.
#include "imaging/Crde96.h"
#include "imaging/GifPanel.h"
#include "imaging/ImageFileInfo.h"

#include <algorithm>
#include <stdexcept>

namespace imaging {

// A codec read or write that failed; the message is the codec's text.
class ECrException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit ECrException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

class TCrImagePanel : public TgImagePanel {
    Q_OBJECT
public:
    explicit TCrImagePanel(QWidget* parent = nullptr);

    bool Dither() const { return dither_; }
    void SetDither(bool value) { dither_ = value; }
    int JPEGQuality() const { return jpegQuality_; }
    void SetJPEGQuality(int value);      // kept within 0 ... 100
    int JPEGSmooth() const { return jpegSmooth_; }
    void SetJPEGSmooth(int value);       // kept within 0 ... 100
    bool PNGInterlaced() const { return pngInterlaced_; }
    void SetPNGInterlaced(bool value) { pngInterlaced_ = value; }
    TCrTIFFCompression TIFFCompression() const { return tiffCompression_; }
    void SetTIFFCompression(TCrTIFFCompression value) { tiffCompression_ = value; }
    bool TIFFAppend() const { return tiffAppend_; }
    void SetTIFFAppend(bool value) { tiffAppend_ = value; }
    // WebP: a quality below 0 takes the JPEG quality; lossless makes quality the effort.
    int WebPQuality() const { return webpQuality_; }
    bool WebPLossless() const { return webpLossless_; }
    void SetWebPOptions(int quality, bool lossless) { webpQuality_ = std::min(quality, 100); webpLossless_ = lossless; }
    int TIFFPageNumber() const { return tiffPageNumber_; }
    void SetTIFFPageNumber(int value) { tiffPageNumber_ = value; }

    // Loads path into the picture and fills info; raises ECrException, ECurException or
    // std::runtime_error on failure, leaving info cleared but for its FileName.
    void LoadImageFile(const QString& path, TImageFileInfo& info);
    // Saves what the panel shows (icons and metafiles as rendered on Color); width and height 0
    // mean no resizing. False when there is nothing to save; raises ECrException when the
    // writer fails.
    bool SaveImageFile(const TImageFileInfo& info, const QString& path, ImageKind kind,
                       ColorDepthOption depth, int width, int height);

    // "Rotate 90° Clockwise", "Rotate 180°", "Flip": only for a bitmap picture of a non-empty
    // info; false (picture unchanged) otherwise or when the turn fails.
    bool Rotate90(const TImageFileInfo& info);
    bool Rotate180(const TImageFileInfo& info);
    bool Flip(const TImageFileInfo& info);

    // The page part of "Next frame (page)" / "Previous frame (page)": for a TIFF that is not a
    // steppable GIF, moves TIFFPageNumber by delta and gives true; the caller then reopens the
    // file keeping that page number.
    bool StepTIFFPage(const TImageFileInfo& info, int delta);

private:
    bool Turn(const TImageFileInfo& info, codec::Status (*turn)(codec::Bitmap&, int));
    bool FullPixels(const TImageFileInfo& info, codec::Bitmap& out, QString& error) const;

    bool dither_ = true;
    int jpegQuality_ = 80;
    int webpQuality_ = -1;
    bool webpLossless_ = false;
    int jpegSmooth_ = 0;
    bool pngInterlaced_ = false;
    TCrTIFFCompression tiffCompression_ = coLZW;
    bool tiffAppend_ = false;
    int tiffPageNumber_ = 0;
};

// Saves any graphic: a GIF image as its own current frame alone, another non-bitmap drawn on a
// bitmap of its size, stretched to width x height when both are non-zero. False without writing
// when the graphic is empty; raises ECrException when the writer fails.
bool SaveGraphic(const Graphic& graphic, const TImageFileInfo& info, const QString& path, ImageKind kind,
                 ColorDepthOption depth, int width, int height, const TWriteOptions& options);

// The guarded load the windows use: false for an empty path, a missing file or any failure.
// Files above kBusyCursorBytes show the busy cursor while they load.
inline constexpr qint64 kBusyCursorBytes = 30000;
bool OpenImageFile(TCrImagePanel& panel, const QString& path, TImageFileInfo& info);

} // namespace imaging
