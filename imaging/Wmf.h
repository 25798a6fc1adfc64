#pragma once
// Windows metafiles (.wmf), placeable and plain, played by our own player onto a QPainter.
// Loading checks the header and the record chain; playing skips records it does not know.
#include <QByteArray>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

namespace imaging {

class WmfDocument {
public:
    bool load(const QByteArray& data, QString& error);
    // The picture's size in pixels at 96 dots per inch.
    QSize size() const { return size_; }
    bool placeable() const { return placeable_; }
    // Plays the whole picture stretched into target.
    void play(QPainter& painter, const QRectF& target) const;
    static bool looksLike(const QByteArray& data);

private:
    QByteArray data_;
    qsizetype records_ = 0;
    QRect bounds_; // logical units: the placeable box or the window the records set
    QSize size_;
    int objects_ = 0;
    bool placeable_ = false;
};

} // namespace imaging
