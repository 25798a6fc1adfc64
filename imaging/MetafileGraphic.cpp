#include "imaging/MetafileGraphic.h"

#include "imaging/FileBytes.h"

namespace imaging {

int MetafileGraphic::width() const { return wmf_ ? wmf_->size().width() : emf_ ? emf_->size().width() : 0; }

int MetafileGraphic::height() const { return wmf_ ? wmf_->size().height() : emf_ ? emf_->size().height() : 0; }

void MetafileGraphic::draw(QPainter& painter, const QRectF& target) const
{
    if (wmf_)
        wmf_->play(painter, target);
    else if (emf_)
        emf_->play(painter, target);
}

std::unique_ptr<Graphic> MetafileGraphic::clone() const
{
    auto copy = std::make_unique<MetafileGraphic>();
    copy->format_ = format_;
    copy->data_ = data_;
    copy->wmf_ = wmf_;
    copy->emf_ = emf_;
    copy->transparent_ = transparent_;
    return copy;
}

bool MetafileGraphic::loadFromFile(const QString& path, QString& error)
{
    // Metafiles of real use stay far below this; the players hold the whole file in memory.
    QByteArray data;
    return ReadFileBytes(path, 256 * 1024 * 1024, data, error) && loadFromData(data, error);
}

bool MetafileGraphic::loadFromData(const QByteArray& data, QString& error)
{
    if (EmfDocument::looksLike(data)) {
        auto doc = std::make_shared<EmfDocument>();
        if (!doc->load(data, error))
            return false;
        wmf_.reset();
        emf_ = std::move(doc);
        format_ = Format::Emf;
    } else if (WmfDocument::looksLike(data)) {
        auto doc = std::make_shared<WmfDocument>();
        if (!doc->load(data, error))
            return false;
        emf_.reset();
        wmf_ = std::move(doc);
        format_ = Format::Wmf;
    } else {
        error = QStringLiteral("Not a metafile");
        return false;
    }
    data_ = data;
    changed();
    return true;
}

QString MetafileGraphic::formatName() const
{
    switch (format_) {
    case Format::Wmf: return QStringLiteral("WMF");
    case Format::Emf: return QStringLiteral("EMF");
    default: return {};
    }
}

QImage MetafileGraphic::render(const QSize& size, const QColor& background) const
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
