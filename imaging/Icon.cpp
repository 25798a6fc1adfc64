#include "imaging/Icon.h"

#include "imaging/Dib.h"
#include "imaging/FileBytes.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>

#include <algorithm>

namespace imaging {

namespace {

const std::uint8_t* bytes(const QByteArray& a) { return reinterpret_cast<const std::uint8_t*>(a.constData()); }
int u16(const QByteArray& a, qsizetype at) { return std::uint8_t(a[at]) | (std::uint8_t(a[at + 1]) << 8); }
quint32 u32(const QByteArray& a, qsizetype at) { return quint32(u16(a, at)) | (quint32(u16(a, at + 2)) << 16); }
quint32 be32(const std::uint8_t* p) { return (quint32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

bool isPng(const std::uint8_t* p, std::size_t n)
{
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return n >= 8 && std::equal(sig, sig + 8, p);
}

// The entry's bytes as far as the file holds them; a directory that claims more than the file
// has is read leniently, since real files are sometimes cut short.
bool entrySpan(const QByteArray& data, const IconEntry& e, const std::uint8_t*& p, std::size_t& n)
{
    if (e.offset >= quint32(data.size()))
        return false;
    p = bytes(data) + e.offset;
    const std::size_t rest = std::size_t(data.size()) - e.offset;
    // Some writers store a size too small for even the bitmap header; the data then runs on.
    n = e.size < 40 ? rest : std::min<std::size_t>(e.size, rest);
    return n > 0;
}

} // namespace

bool ParseIconDirectory(const QByteArray& data, IconDirectory& dir, QString& error)
{
    dir = IconDirectory{};
    if (data.size() < 6 || u16(data, 0) != 0) {
        error = QStringLiteral("Not an icon file");
        return false;
    }
    dir.type = u16(data, 2);
    const int count = u16(data, 4);
    if (dir.type != 1 && dir.type != 2) {
        error = QStringLiteral("Not an icon file");
        return false;
    }
    if (count == 0) {
        error = QStringLiteral("The icon file holds no image");
        return false;
    }
    if (6 + 16 * qsizetype(count) > data.size()) {
        error = QStringLiteral("The icon directory is truncated");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        qsizetype at = 6 + 16 * qsizetype(i);
        IconEntry e;
        e.width = std::uint8_t(data[at]) ? std::uint8_t(data[at]) : 256;
        e.height = std::uint8_t(data[at + 1]) ? std::uint8_t(data[at + 1]) : 256;
        e.colorCount = std::uint8_t(data[at + 2]);
        e.planes = u16(data, at + 4);
        e.bitCount = u16(data, at + 6);
        e.size = u32(data, at + 8);
        e.offset = u32(data, at + 12);
        dir.entries.append(e);
    }
    return true;
}

bool ProbeIconEntry(const QByteArray& data, const IconEntry& e, QSize& size, int& bits)
{
    const std::uint8_t* p;
    std::size_t n;
    if (!entrySpan(data, e, p, n))
        return false;
    if (isPng(p, n)) {
        if (n < 26)
            return false;
        size = QSize(int(std::min<quint32>(be32(p + 16), 1u << 30)), int(std::min<quint32>(be32(p + 20), 1u << 30)));
        bits = 32;
        return size.width() > 0 && size.height() > 0 && size.width() <= kMaxIconSide && size.height() <= kMaxIconSide;
    }
    dib::Header h;
    QString error;
    if (!dib::parseHeader(p, n, h, error, 2))
        return false;
    if (h.width > kMaxIconSide || h.height > kMaxIconSide)
        return false;
    size = QSize(h.width, h.height);
    bits = h.bits;
    return true;
}

QImage DecodeIconEntry(const QByteArray& data, const IconEntry& e, QString& error)
{
    const std::uint8_t* p;
    std::size_t n;
    if (!entrySpan(data, e, p, n)) {
        error = QStringLiteral("The icon image lies outside the file");
        return {};
    }
    QSize size;
    int bits = 0;
    if (!ProbeIconEntry(data, e, size, bits)) {
        error = QStringLiteral("The icon image is invalid");
        return {};
    }
    if (isPng(p, n)) {
        if (!dib::pngChunksFit(p, n)) {
            error = QStringLiteral("The icon's PNG image is truncated");
            return {};
        }
        QImage img = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(p), qsizetype(n)), "PNG");
        if (img.isNull()) {
            error = QStringLiteral("The icon's PNG image cannot be decoded");
            return {};
        }
        return img.convertToFormat(QImage::Format_ARGB32);
    }
    dib::Header h;
    if (!dib::parseHeader(p, n, h, error, 2))
        return {};
    if (h.compression != 0 && h.compression != 3) {
        error = QStringLiteral("Unsupported icon compression");
        return {};
    }
    if (h.bitsOffset > n) {
        error = QStringLiteral("The icon image is truncated");
        return {};
    }
    const QList<QRgb> pal = dib::readPalette(h, p, n);
    const std::size_t xorBytes = dib::rowBytes(h.width, h.bits) * std::size_t(h.height);
    const std::size_t avail = n - h.bitsOffset;
    // The colour image must be whole; only a short AND mask is forgiven (it then counts opaque).
    if (avail < xorBytes) {
        error = QStringLiteral("The icon image is truncated");
        return {};
    }
    QImage img = dib::decodePixels(h, pal, p + h.bitsOffset, std::min(avail, xorBytes), h.bits == 32, error);
    if (img.isNull())
        return {};

    bool hasAlpha = false;
    if (h.bits == 32) {
        for (int y = 0; y < img.height() && !hasAlpha; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(row[x]) != 0) {
                    hasAlpha = true;
                    break;
                }
        }
    }
    if (hasAlpha)
        return img;

    // No alpha of its own: the AND mask decides. A mask cut short leaves the rest opaque.
    const std::size_t maskStride = dib::rowBytes(h.width, 1);
    const std::uint8_t* mask = p + h.bitsOffset + std::min(avail, xorBytes);
    const std::size_t maskAvail = avail > xorBytes ? avail - xorBytes : 0;
    for (int y = 0; y < h.height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(h.topDown ? y : h.height - 1 - y));
        const std::size_t at = std::size_t(y) * maskStride;
        for (int x = 0; x < h.width; ++x) {
            bool transparent = false;
            if (at + std::size_t(x >> 3) < maskAvail)
                transparent = (mask[at + (x >> 3)] >> (7 - (x & 7))) & 1;
            QRgb c = row[x];
            if (!transparent)
                row[x] = c | 0xFF000000u;
            // "Invert the screen" is a deliberate design only in monochrome images (the I-beam);
            // deeper images leave colour under the mask by accident, and readers show it clear.
            else if (h.bits == 1 && (c & 0x00FFFFFFu) != 0)
                row[x] = qRgb(0, 0, 0);
            else
                row[x] = 0;
        }
    }
    return img;
}

namespace {

struct Probed {
    int index;
    QSize size;
    int bits;
};

QList<Probed> probeAll(const QByteArray& data, const IconDirectory& dir)
{
    QList<Probed> out;
    for (int i = 0; i < dir.entries.size(); ++i) {
        QSize s;
        int b = 0;
        if (ProbeIconEntry(data, dir.entries[i], s, b))
            out.append({i, s, b});
    }
    return out;
}

int effectiveDepth(int screenDepth) { return screenDepth >= 24 ? 32 : screenDepth; }

} // namespace

QList<int> RankIconEntries(const QByteArray& data, const IconDirectory& dir, int screenDepth)
{
    const int depth = effectiveDepth(screenDepth);
    QList<Probed> all = probeAll(data, dir);
    // The deepest entry the screen shows, else the shallowest; then the largest; then the first.
    std::stable_sort(all.begin(), all.end(), [depth](const Probed& a, const Probed& b) {
        const bool aFits = a.bits <= depth, bFits = b.bits <= depth;
        if (aFits != bFits)
            return aFits;
        if (a.bits != b.bits)
            return aFits ? a.bits > b.bits : a.bits < b.bits;
        return qint64(a.size.width()) * a.size.height() > qint64(b.size.width()) * b.size.height();
    });
    QList<int> order;
    for (const Probed& p : all)
        order.append(p.index);
    return order;
}

int BestIconEntry(const QByteArray& data, const IconDirectory& dir, int screenDepth)
{
    const QList<int> order = RankIconEntries(data, dir, screenDepth);
    return order.isEmpty() ? -1 : order.first();
}

int IconEntryNearestSize(const QByteArray& data, const IconDirectory& dir, int side, int screenDepth)
{
    const int depth = effectiveDepth(screenDepth);
    int best = -1;
    Probed bp{};
    auto distance = [side](const Probed& p) {
        return std::abs(p.size.width() - side) + std::abs(p.size.height() - side);
    };
    for (const Probed& c : probeAll(data, dir)) {
        if (best < 0) {
            best = c.index;
            bp = c;
            continue;
        }
        bool better;
        if (distance(c) != distance(bp))
            better = distance(c) < distance(bp);
        else if ((c.bits <= depth) != (bp.bits <= depth))
            better = c.bits <= depth;
        else
            better = c.bits > bp.bits && c.bits <= depth;
        if (better) {
            best = c.index;
            bp = c;
        }
    }
    return best;
}

int ScreenDepth()
{
    QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    int d = screen ? screen->depth() : 24;
    return d >= 16 ? 24 : d;
}

// IconGraphic --------------------------------------------------------------------------------

void IconGraphic::draw(QPainter& painter, const QRectF& target) const
{
    if (image_.isNull())
        return;
    painter.drawImage(target, image_);
}

std::unique_ptr<Graphic> IconGraphic::clone() const
{
    auto copy = std::make_unique<IconGraphic>();
    copy->data_ = data_;
    copy->image_ = image_;
    copy->type_ = type_;
    copy->bits_ = bits_;
    copy->transparent_ = transparent_;
    return copy;
}

bool IconGraphic::loadFromFile(const QString& path, QString& error, int screenDepth)
{
    // Nothing real comes near 64 MB: an icon of 256x256 entries in every depth is under 1 MB.
    QByteArray data;
    return ReadFileBytes(path, 64 * 1024 * 1024, data, error) && loadFromData(data, error, screenDepth);
}

bool IconGraphic::loadFromData(const QByteArray& data, QString& error, int screenDepth)
{
    IconDirectory dir;
    if (!ParseIconDirectory(data, dir, error))
        return false;
    if (screenDepth <= 0)
        screenDepth = ScreenDepth();
    // The best entry first; if it turns out broken, the next best that decodes.
    for (int pick : RankIconEntries(data, dir, screenDepth)) {
        QString entryError;
        QImage img = DecodeIconEntry(data, dir.entries[pick], entryError);
        if (img.isNull()) {
            error = entryError;
            continue;
        }
        QSize s;
        ProbeIconEntry(data, dir.entries[pick], s, bits_);
        data_ = data;
        image_ = img;
        type_ = dir.type;
        changed();
        return true;
    }
    if (error.isEmpty())
        error = QStringLiteral("The icon image is invalid");
    return false;
}

bool IconGraphic::saveToFile(const QString& path, QString& error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data_) != data_.size() || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

QSize IconSize(const IconGraphic& icon)
{
    if (icon.empty())
        return QSize(kStandardIconSize, kStandardIconSize);
    return QSize(icon.width(), icon.height());
}

QImage IconBitmapOnBackground(const IconGraphic& icon, const QColor& background)
{
    // Step 1: the icon at its real size. A file of type 1 gives its best entry, which is what
    // the graphic already holds; anything else is taken as it is.
    QImage picture = icon.image();
    if (icon.fileType() == 0 || picture.isNull()) {
        QIcon fallback = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        picture = fallback.pixmap(kStandardIconSize, kStandardIconSize).toImage();
    }
    const QSize size = picture.isNull() ? IconSize(icon) : picture.size();
    QImage out(size, QImage::Format_RGB32);
    out.fill(background);
    if (!picture.isNull()) {
        QPainter p(&out);
        p.drawImage(QRect(QPoint(0, 0), size), picture);
    }
    return out;
}

bool CopyIconToClipboard(const IconGraphic& icon, const QColor& background)
{
    if (icon.empty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    auto* mime = new QMimeData;
    mime->setImageData(IconBitmapOnBackground(icon, background));
    mime->setData(QString::fromLatin1(kIconMimeType), icon.data());
    clipboard->setMimeData(mime); // the clipboard owns it from here
    return true;
}

bool IsIconLibrary(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("exe") || ext == QLatin1String("dll") || ext == QLatin1String("icl");
}

} // namespace imaging
