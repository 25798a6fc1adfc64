#include "imaging/Cursor.h"

#include "imaging/Dib.h"
#include "imaging/FileBytes.h"
#include "imaging/Icon.h"

#include <QFile>

namespace imaging {

namespace {

quint32 u32(const QByteArray& a, qsizetype at)
{
    return quint32(std::uint8_t(a[at])) | (quint32(std::uint8_t(a[at + 1])) << 8) |
           (quint32(std::uint8_t(a[at + 2])) << 16) | (quint32(std::uint8_t(a[at + 3])) << 24);
}

bool readCursorImage(const QByteArray& data, QImage& image, QPoint& hotspot, QString& error)
{
    IconDirectory dir;
    if (!ParseIconDirectory(data, dir, error))
        return false;
    const int pick = IconEntryNearestSize(data, dir, kSystemCursorSize, ScreenDepth());
    if (pick < 0) {
        error = QStringLiteral("The cursor image is invalid");
        return false;
    }
    QImage img = DecodeIconEntry(data, dir.entries[pick], error);
    if (img.isNull())
        return false;
    const IconEntry& e = dir.entries[pick];
    // Icon files used as cursors have no hotspot; their middle serves.
    hotspot = dir.type == 2 ? QPoint(e.planes, e.bitCount) : QPoint(img.width() / 2, img.height() / 2);
    image = img;
    return true;
}

struct AniFrames {
    QList<QByteArray> frames;
    QList<quint32> sequence;
    quint32 flags = 0;
};

// Walks the chunks of a RIFF "ACON" file: "anih", "seq " and the "icon" chunks of LIST "fram".
bool parseAni(const QByteArray& data, AniFrames& out, QString& error)
{
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "ACON") {
        error = QStringLiteral("Not an animated cursor");
        return false;
    }
    const qsizetype end = std::min<qsizetype>(data.size(), qsizetype(std::min<quint32>(u32(data, 4), 0x7FFFFFF0u)) + 8);
    // A LIST is entered, not skipped: its children are walked by the same loop.
    qsizetype at = 12;
    qsizetype listEnd = -1;
    bool inFrames = false;
    while (at + 8 <= end) {
        if (listEnd >= 0 && at >= listEnd) {
            listEnd = -1;
            inFrames = false;
        }
        const QByteArray id = data.mid(at, 4);
        const quint32 len = u32(data, at + 4);
        const qsizetype body = at + 8;
        const qsizetype avail = std::min<qsizetype>(qsizetype(len), end - body);
        if (id == "LIST" && listEnd < 0 && avail >= 4) {
            inFrames = data.mid(body, 4) == "fram";
            listEnd = body + avail;
            at = body + 4;
            continue;
        }
        if (id == "anih" && avail >= 36) {
            out.flags = u32(data, body + 32);
        } else if (id == "seq " && avail >= 4) {
            for (qsizetype i = 0; i + 4 <= avail && i < 4 * 65536; i += 4)
                out.sequence.append(u32(data, body + i));
        } else if (id == "icon" && inFrames && avail > 0) {
            out.frames.append(data.mid(body, avail));
        }
        // Chunks are padded to even lengths; a length past the end stops the walk.
        const qsizetype next = body + qsizetype(len) + (len & 1);
        if (qsizetype(len) > end - body)
            break;
        at = next;
    }
    if (out.frames.isEmpty()) {
        error = QStringLiteral("The animated cursor holds no frame");
        return false;
    }
    return true;
}

} // namespace

bool ReadCursorData(const QByteArray& data, QImage& image, QPoint& hotspot, QString& error)
{
    if (!data.startsWith("RIFF"))
        return readCursorImage(data, image, hotspot, error);
    AniFrames ani;
    if (!parseAni(data, ani, error))
        return false;
    // The first step of the sequence is the first frame shown.
    qsizetype first = 0;
    if (!ani.sequence.isEmpty() && ani.sequence.first() < quint32(ani.frames.size()))
        first = qsizetype(ani.sequence.first());
    const QByteArray& frame = ani.frames[first];
    if (readCursorImage(frame, image, hotspot, error))
        return true;
    // Without the icon flag the frames are bare bitmaps.
    if (!(ani.flags & 1)) {
        QString dibError;
        QImage img = dib::decodePacked(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                                       std::size_t(frame.size()), dibError);
        if (!img.isNull()) {
            image = img;
            hotspot = QPoint(0, 0);
            return true;
        }
    }
    return false;
}

bool ReadCursorFile(const QString& path, QImage& image, QPoint& hotspot, QString& error)
{
    QByteArray data;
    return ReadFileBytes(path, 64 * 1024 * 1024, data, error) && ReadCursorData(data, image, hotspot, error);
}

} // namespace imaging
