// The window's conversion path timed: the file read at full size into a picture panel (what
// the window does before the dialog when it shows a reduced decode), then the command's save
// on its worker, for PNG, TIFF with LZW and 8-bit GIF. The dialogs are answered at once.
//   convert_window_bench IN OUTDIR
#include "app/ConvertCommands.h"
#include "convert/AdvConvert.h"
#include "imaging/CrPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: convert_window_bench IN OUTDIR\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    struct Target {
        imaging::ImageKind kind;
        int depthItem;
        const char* name;
    };
    const Target targets[] = {
        {imaging::ikPng, 0, "png"}, {imaging::ikTif, 0, "tif-lzw"}, {imaging::ikGif, 1, "gif-8bit"}};
    for (const Target& t : targets) {
        imaging::TCrImagePanel panel;
        panel.SetTIFFCompression(imaging::coLZW);
        imaging::TImageFileInfo info;
        QElapsedTimer clock;
        clock.start();
        if (!imaging::OpenImageFile(panel, in, info))
            return 1;
        const qint64 readMs = clock.elapsed();
        platform::TSettingValues settings;
        qint64 saveStart = 0;
        app::TConvertCommands::Host h;
        h.panel = &panel;
        h.fileInfo = [&]() -> const imaging::TImageFileInfo& { return info; };
        h.value = [&](platform::Setting s) { return settings.value(s); };
        h.store = [&](platform::Setting s, int v) { settings.set(s, v); };
        const QString path = out.filePath(QStringLiteral("bench.%1").arg(imaging::ExtensionOfKind(t.kind)));
        h.chooseFile = [&](const app::TSaveRequest&) {
            saveStart = clock.elapsed();
            return path;
        };
        app::TConvertCommands cmd(h);
        qint64 saveEnd = 0;
        bool ok = false;
        QObject::connect(&cmd, &app::TConvertCommands::Saved, [&](const QString&, bool done) {
            saveEnd = clock.elapsed();
            ok = done;
        });
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto* f = qobject_cast<convert::TAdvConvertForm*>(QApplication::activeModalWidget())) {
                f->formatCombo()->setCurrentIndex(t.kind);
                f->colorDepthCombo()->setCurrentIndex(t.depthItem);
                f->okBtn()->click();
            }
        });
        driver.start(1);
        cmd.ConvertCurrentImage();
        std::printf("%-9s read %5lld ms  save %5lld ms  %s\n", t.name, readMs, saveEnd - saveStart,
                    ok ? "ok" : "FAILED");
    }
    return 0;
}
