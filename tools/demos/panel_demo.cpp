// Shows the image panel in a real window for a look: a photo fitted and centred, a small
// picture tiled, an icon on the panel's colour, the photo at 100 % with its scroll bars and at
// 20 % centred, and a metafile fitted.
// Usage: panel_demo [photo.jpg] [tile.png] [icon.ico] [screenshot.png] [metafile.wmf]
#include "codec/Codec.h"
#include "imaging/Icon.h"
#include "imaging/ImgPanel.h"
#include "imaging/MetafileGraphic.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using namespace imaging;

namespace {

std::unique_ptr<Graphic> Read(const QString& path)
{
    codec::Bitmap bmp;
    const QByteArray p = path.toLocal8Bit();
    codec::Status s = path.endsWith(".png", Qt::CaseInsensitive)
                          ? codec::readpngfile(p.constData(), 24, false, bmp, nullptr)
                          : codec::readjpgfile(p.constData(), 24, false, bmp, nullptr);
    if (s != codec::kOk) {
        std::fprintf(stderr, "%s: %s\n", p.constData(), codec::StatusText(s));
        return nullptr;
    }
    return std::make_unique<BitmapGraphic>(std::move(bmp));
}

TSpecImagePanel* Add(QGridLayout* grid, int row, int col, const QString& caption)
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->addWidget(new QLabel(caption));
    auto* panel = new TSpecImagePanel;
    panel->SetBorderStyle(TBorderStyle::bsSingle);
    v->addWidget(panel, 1);
    grid->addWidget(box, row, col);
    return panel;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString corpus = ZORVEX_CORPUS;
    const QString photo = argc > 1 && *argv[1] ? argv[1] : corpus + "/exif-orientation-examples/Landscape_1.jpg";
    const QString tile = argc > 2 && *argv[2] ? argv[2] : corpus + "/pillow-tests/Tests/images/hopper.png";
    const QString icon =
        argc > 3 && *argv[3] ? argv[3] : corpus + "/image-rs-tests/tests/images/ico/images/png-32bpp-alpha.ico";
    const QString meta = argc > 5 && *argv[5] ? argv[5] : corpus + "/wmf-libwmf/examples/2doorvan.wmf";
    const QString shot = argc > 4 && *argv[4] ? argv[4] : QString();

    QWidget window;
    window.setWindowTitle("Zorvex panel");
    auto* grid = new QGridLayout(&window);
    TSpecImagePanel* fitted = Add(grid, 0, 0, "Fit + Center: " + photo.section('/', -1));
    TSpecImagePanel* tiled = Add(grid, 0, 1, "Tile: " + tile.section('/', -1));
    TSpecImagePanel* iconPanel = Add(grid, 0, 2, "Center, 200 %, icon: " + icon.section('/', -1));
    TSpecImagePanel* scrolled = Add(grid, 1, 0, "100 %, scrolled to (400, 300)");
    TSpecImagePanel* small = Add(grid, 1, 1, "20 %, Center");
    TSpecImagePanel* metaPanel = Add(grid, 1, 2, "Fit + Center, metafile: " + meta.section('/', -1));

    fitted->SetFit(true);
    fitted->SetCenter(true);
    fitted->SetColor(Qt::black);
    fitted->Picture().setGraphic(Read(photo));
    tiled->SetTile(true);
    tiled->Picture().setGraphic(Read(tile));
    iconPanel->SetCenter(true);
    iconPanel->SetScale(200);
    iconPanel->SetColor(QColor(255, 250, 205));
    auto ico = std::make_unique<IconGraphic>();
    QString error;
    if (ico->loadFromFile(icon, error))
        iconPanel->Picture().setGraphic(std::move(ico));
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(icon), qPrintable(error));
    scrolled->Picture().assign(fitted->Picture());
    small->Picture().assign(fitted->Picture());
    small->SetScale(20);
    small->SetCenter(true);
    metaPanel->SetFit(true);
    metaPanel->SetCenter(true);
    metaPanel->SetColor(Qt::white);
    auto wmf = std::make_unique<MetafileGraphic>();
    if (wmf->loadFromFile(meta, error))
        metaPanel->Picture().setGraphic(std::move(wmf));
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(meta), qPrintable(error));

    window.resize(1260, 900);
    window.show();
    scrolled->HorzScrollBar().SetPosition(400);
    scrolled->VertScrollBar().SetPosition(300);
    if (!shot.isEmpty()) {
        const int delay =
            qEnvironmentVariableIsSet("PANEL_DEMO_DELAY") ? qEnvironmentVariableIntValue("PANEL_DEMO_DELAY") : 800;
        QTimer::singleShot(delay, &app, [&] {
            window.screen()->grabWindow(0).save(shot);
            app.quit();
        });
    }
    return app.exec();
}
