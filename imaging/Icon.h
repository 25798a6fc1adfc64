#pragma once
// Icons (.ico) read by our own reader: every entry kind of the format, the entry that suits the
// screen best, and the file's bytes kept so that the icon is written out exactly as it came.
// Cursors (.cur) share the directory layout and are read through the same functions.
#include "imaging/Graphic.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

namespace imaging {

// One image of an icon or cursor file as its directory describes it.
struct IconEntry {
    int width = 0; // 0 in the file means 256
    int height = 0;
    int colorCount = 0;
    int planes = 0;   // the hotspot's x in a cursor file
    int bitCount = 0; // the hotspot's y in a cursor file
    quint32 size = 0;
    quint32 offset = 0;
};

struct IconDirectory {
    int type = 0; // 1 icon, 2 cursor
    QList<IconEntry> entries;
};

// The largest side an entry may have; no real icon comes near it, hostile ones do.
inline constexpr int kMaxIconSide = 4096;
// The system's standard icon size, for an icon that cannot be examined.
inline constexpr int kStandardIconSize = 32;

bool ParseIconDirectory(const QByteArray& data, IconDirectory& dir, QString& error);

// What an entry really holds, from its own header: size and depth (PNG entries count as 32).
// False when the entry's data lies outside the file or its header is unreadable.
bool ProbeIconEntry(const QByteArray& data, const IconEntry& entry, QSize& size, int& bits);

// Decodes one entry into ARGB32: PNG entries through libpng, bitmap entries of 1, 4, 8, 16, 24
// and 32 bits with their AND mask, or with their own alpha when a 32-bit entry has any.
// Pixels of a monochrome entry that the mask marks as "invert the screen" come out opaque
// black; in deeper entries every masked pixel is transparent.
QImage DecodeIconEntry(const QByteArray& data, const IconEntry& entry, QString& error);

// Index of the entry that suits a screen of screenDepth bits best: the deepest entry the
// screen can show (screens of 24 bits and more show 32-bit entries too), then the largest;
// -1 when no entry can be probed.
int BestIconEntry(const QByteArray& data, const IconDirectory& dir, int screenDepth);
// Every entry that probes, best first by the same rule.
QList<int> RankIconEntries(const QByteArray& data, const IconDirectory& dir, int screenDepth);

// Index of the entry nearest to side x side, deepest first among equals; -1 when none probes.
int IconEntryNearestSize(const QByteArray& data, const IconDirectory& dir, int side, int screenDepth);

// The screen's colour depth as the reader counts it: 16 and above 24 count as 24.
int ScreenDepth();

// The picture holder's icon graphic.
class IconGraphic : public Graphic {
public:
    GraphicKind kind() const override { return GraphicKind::Icon; }
    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    // screenDepth 0 asks the screen.
    bool loadFromFile(const QString& path, QString& error, int screenDepth = 0);
    bool loadFromData(const QByteArray& data, QString& error, int screenDepth = 0);
    // Writes the file's bytes back unchanged.
    bool saveToFile(const QString& path, QString& error) const;

    const QByteArray& data() const { return data_; }
    const QImage& image() const { return image_; }
    int fileType() const { return type_; }
    int bits() const { return bits_; }

private:
    QByteArray data_;
    QImage image_;
    int type_ = 0;
    int bits_ = 0;
};

// Width and height of the icon's image; the standard icon size when it has none.
QSize IconSize(const IconGraphic& icon);

// Steps 1 and 2 of the copy: the icon at its real size drawn with its mask onto background.
QImage IconBitmapOnBackground(const IconGraphic& icon, const QColor& background);

// Puts the icon on the clipboard: the bitmap on background, and the file's bytes under
// kIconMimeType. False (clipboard untouched) when there is no icon or no clipboard.
bool CopyIconToClipboard(const IconGraphic& icon, const QColor& background);
inline constexpr const char* kIconMimeType = "image/x-icon";

// True for the icon library extensions .exe, .dll and .icl, in any case.
bool IsIconLibrary(const QString& path);

} // namespace imaging
