#pragma once
// Enhanced metafiles (.emf) played by our own player onto a QPainter, sized from the header's
// picture frame. EMF+ records inside comments are skipped; the EMF records beside them draw.
#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

namespace imaging {

class EmfDocument {
public:
    bool load(const QByteArray& data, QString& error);
    // The picture frame's size in pixels at 96 dots per inch.
    QSize size() const { return size_; }
    void play(QPainter& painter, const QRectF& target) const;
    static bool looksLike(const QByteArray& data);

private:
    QByteArray data_;
    QRectF frame_;       // the picture frame in reference-device pixels
    QSizeF pixelsPerMm_; // of the reference device
    QSize size_;
};

} // namespace imaging
