#pragma once
// The picture holder's SVG graphic: a drawing rendered by QtSvg whenever it is drawn, so it stays
// crisp at every zoom. The panel treats it as it treats metafiles: drawn at the view's size onto
// the background colour, and saved as rendered. Its size is the drawing's own (its width and
// height, else its view box).
#include "imaging/Graphic.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class QSvgRenderer;

namespace imaging {

class SvgGraphic : public Graphic {
public:
    GraphicKind kind() const override { return GraphicKind::Metafile; }
    int width() const override { return size_.width(); }
    int height() const override { return size_.height(); }
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    bool loadFromFile(const QString& path, QString& error);
    bool loadFromData(const QByteArray& data, QString& error);

    // The drawing at size onto background.
    QImage render(const QSize& size, const QColor& background) const;

private:
    // Immutable once loaded, so copies share it.
    std::shared_ptr<QSvgRenderer> renderer_;
    QSize size_;
};

} // namespace imaging
