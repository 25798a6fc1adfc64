#pragma once
// The picture holder's metafile graphic: a WMF or an EMF, told apart by content, played by our
// own players whenever it is drawn. Its size is the picture's size at 96 dots per inch.
#include "imaging/Emf.h"
#include "imaging/Graphic.h"
#include "imaging/Wmf.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

namespace imaging {

class MetafileGraphic : public Graphic {
public:
    enum class Format { None, Wmf, Emf };

    GraphicKind kind() const override { return GraphicKind::Metafile; }
    int width() const override;
    int height() const override;
    void draw(QPainter& painter, const QRectF& target) const override;
    std::unique_ptr<Graphic> clone() const override;

    bool loadFromFile(const QString& path, QString& error);
    bool loadFromData(const QByteArray& data, QString& error);

    Format format() const { return format_; }
    // "WMF" or "EMF"; empty when nothing is loaded.
    QString formatName() const;
    const QByteArray& data() const { return data_; }
    // The picture played at size onto background: what the panel shows and saves.
    QImage render(const QSize& size, const QColor& background) const;

private:
    Format format_ = Format::None;
    QByteArray data_;
    // Documents are immutable once loaded, so copies of the graphic share them.
    std::shared_ptr<const WmfDocument> wmf_;
    std::shared_ptr<const EmfDocument> emf_;
};

} // namespace imaging
