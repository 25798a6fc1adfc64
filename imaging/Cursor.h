#pragma once
// Cursor files (.cur) and animated cursors (.ani, RIFF "ACON"), read into the first image that
// a cursor of the system's size would show, with its hotspot.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

namespace imaging {

// The system cursor size: the entry nearest to it is the cursor's default image.
inline constexpr int kSystemCursorSize = 32;

// Reads a .cur or .ani file (told apart by content, not by name) into an ARGB32 image of the
// cursor's first image at its own size and the hotspot in it. False with an error text when the
// file cannot be read or holds no usable image.
bool ReadCursorFile(const QString& path, QImage& image, QPoint& hotspot, QString& error);
bool ReadCursorData(const QByteArray& data, QImage& image, QPoint& hotspot, QString& error);

} // namespace imaging
