#include "imaging/SvgGraphic.h"

#include "imaging/FileBytes.h"

#include <QSvgRenderer>

namespace imaging {

void SvgGraphic::draw(QPainter& painter, const QRectF& target) const
{
    if (renderer_)
        renderer_->render(&painter, target);
}

std::unique_ptr<Graphic> SvgGraphic::clone() const
{
    auto copy = std::make_unique<SvgGraphic>();
    copy->renderer_ = renderer_;
    copy->size_ = size_;
    copy->transparent_ = transparent_;
    return copy;
}

bool SvgGraphic::loadFromFile(const QString& path, QString& error)
{
    // Drawings of real use stay far below this; QtSvg holds the whole document in memory.
    QByteArray data;
    return ReadFileBytes(path, 64 * 1024 * 1024, data, error) && loadFromData(data, error);
}

bool SvgGraphic::loadFromData(const QByteArray& data, QString& error)
{
    auto renderer = std::make_shared<QSvgRenderer>();
    if (!renderer->load(data) || !renderer->isValid()) {
        error = QStringLiteral("Not an SVG drawing");
        return false;
    }
    QSize size = renderer->defaultSize();
    if (size.isEmpty())
        size = renderer->viewBoxF().size().toSize();
    if (size.isEmpty() || size.width() > 65535 || size.height() > 65535) {
        error = QStringLiteral("Zero width or height of image");
        return false;
    }
    renderer_ = std::move(renderer);
    size_ = size;
    changed();
    return true;
}

QImage SvgGraphic::render(const QSize& size, const QColor& background) const
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    out.fill(background);
    QPainter p(&out);
    draw(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

} // namespace imaging
