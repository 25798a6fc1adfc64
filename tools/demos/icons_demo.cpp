// Shows icons, a cursor and metafiles as the picture panel will: each drawn onto the
// background colour, icons at their own size (and magnified), metafiles fitted. Run it in a
// real window to look at the readers' output: icons_demo [files...]
#include "imaging/Cursor.h"
#include "imaging/Icon.h"
#include "imaging/MetafileGraphic.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>

namespace {

struct Item {
    QString name;
    QImage picture;
};

class Sheet : public QWidget {
public:
    explicit Sheet(QList<Item> items) : items_(std::move(items))
    {
        setWindowTitle(QStringLiteral("Zorvex icons and metafiles"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor face = palette().color(QPalette::Button);
        p.fillRect(rect(), face);
        const int cell = 300, caption = 20;
        int x = 10, y = 10;
        for (const Item& it : items_) {
            QSize s = it.picture.size();
            // Small pictures are magnified with crisp pixels, large ones fitted.
            if (s.width() <= 64 && s.height() <= 64)
                s *= std::max(1, 200 / std::max(s.width(), s.height()));
            s = s.boundedTo(QSize(cell - 10, cell - caption - 10)).expandedTo(QSize(1, 1));
            if (it.picture.width() > s.width() || it.picture.height() > s.height())
                s = it.picture.size().scaled(cell - 10, cell - caption - 10, Qt::KeepAspectRatio);
            p.drawImage(QRect(QPoint(x, y), s), it.picture);
            p.setPen(Qt::black);
            p.drawText(QRect(x, y + cell - caption - 5, cell - 10, caption), Qt::AlignLeft, it.name);
            x += cell;
            if (x + cell > width()) {
                x = 10;
                y += cell;
            }
        }
    }

private:
    QList<Item> items_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QColor face = app.palette().color(QPalette::Button);
    QList<Item> items;
    for (const QString& path : app.arguments().mid(1)) {
        const QString ext = QFileInfo(path).suffix().toLower();
        QString error;
        Item it{QFileInfo(path).fileName(), {}};
        if (ext == QLatin1String("ico")) {
            imaging::IconGraphic icon;
            if (icon.loadFromFile(path, error))
                it.picture = imaging::IconBitmapOnBackground(icon, face);
            it.name += QStringLiteral(" (%1x%2, %3 bits)").arg(icon.width()).arg(icon.height()).arg(icon.bits());
        } else if (ext == QLatin1String("cur") || ext == QLatin1String("ani")) {
            QImage img;
            QPoint hotspot;
            if (imaging::ReadCursorFile(path, img, hotspot, error)) {
                it.picture = QImage(img.size(), QImage::Format_RGB32);
                it.picture.fill(face);
                QPainter(&it.picture).drawImage(0, 0, img);
            }
        } else {
            imaging::MetafileGraphic mf;
            if (mf.loadFromFile(path, error)) {
                QSize s(mf.width(), mf.height());
                s.scale(290, 270, Qt::KeepAspectRatio);
                it.picture = mf.render(s, face);
            }
            it.name += QStringLiteral(" (%1)").arg(mf.formatName());
        }
        if (it.picture.isNull())
            it.name += QStringLiteral(": ") + error;
        items.append(it);
    }
    Sheet sheet(items);
    sheet.resize(1220, 940);
    sheet.show();
    return app.exec();
}
