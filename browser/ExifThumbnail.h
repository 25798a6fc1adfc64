#pragma once
// The small JPEG that cameras embed in a photo's EXIF block (IFD1), read without decoding the
// photo: a normal-size thumbnail from it costs a fraction of even a reduced decode.
#include <QByteArray>
#include <QString>

namespace browser {

// The embedded JPEG's bytes from a JPEG file's header, or empty when it has none. Only the
// first segments are read; every offset is checked against what was read.
QByteArray ExifThumbnailOf(const QString& jpegPath);
// The same from the header bytes themselves (from the file's first byte).
QByteArray ExifThumbnailIn(const QByteArray& header);

} // namespace browser
