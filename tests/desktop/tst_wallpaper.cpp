// The wallpaper: the desktop values of each mode, the one wallpaper file, a failed save that
// changes nothing, the position dialog, and GNOME's settings told for real (keyfile backend).
#include "desktop/Wp.h"
#include "imaging/CrPanel.h"
#include "imaging/ImageFileInfo.h"
#include "platform/DesktopWallpaper.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using platform::Registry;

namespace {

struct Told {
    QString path;
    int mode = -1;
    int calls = 0;
};

desktop::TDesktopNotify Recorder(Told& told)
{
    return [&told](const QString& path, int mode) {
        told = {path, mode, told.calls + 1};
        return QString();
    };
}

QStringList DesktopValues(Registry& reg)
{
    QStringList v;
    for (const char* name : {"Wallpaper", "TileWallpaper", "WallpaperStyle", "WallpaperOriginX", "WallpaperOriginY"})
        v << reg.readValue(desktop::kDesktopKey, name).value_or("<none>");
    return v;
}

QString Gsettings(const QString& key)
{
    QProcess p;
    p.start("gsettings", {"get", "org.gnome.desktop.background", key});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestWallpaper : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath("it's config")));
        QCOMPARE(desktop::WallpaperFileName(), home_.filePath("it's config/zorvex/Zorvex wallpaper.bmp"));
    }

    void valuesOfEachMode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("tile") << "/w.bmp" << 0 << QStringList{"/w.bmp", "1", "0", "0", "0"};
        QTest::newRow("centre") << "/w.bmp" << 1 << QStringList{"/w.bmp", "0", "0", "0", "0"};
        QTest::newRow("stretch") << "/w.bmp" << 2 << QStringList{"/w.bmp", "0", "2", "0", "0"};
        QTest::newRow("positioned") << "/w.bmp" << 3 << QStringList{"/w.bmp", "0", "0", "12", "340"};
        QTest::newRow("positioned, tiled") << "/w.bmp" << 4 << QStringList{"/w.bmp", "1", "0", "12", "340"};
    }
    void valuesOfEachMode()
    {
        QFETCH(QString, path);
        QFETCH(int, mode);
        QFETCH(QStringList, values);
        QTemporaryDir dir;
        Registry reg(dir.filePath("r.reg"));
        Told told;
        QCOMPARE(desktop::ApplyWallpaperSettings(reg, path, mode, 12, 340, Recorder(told)), QString());
        QCOMPARE(DesktopValues(reg), values);
        QCOMPARE(told.path, path);
        QCOMPARE(told.mode, mode);
        // Removal clears the values and tells the desktop of no file at all.
        QCOMPARE(desktop::RemoveWallpaper(reg, Recorder(told)), QString());
        QCOMPARE(DesktopValues(reg), (QStringList{"", "0", "0", "0", "0"}));
        QVERIFY(told.path.isNull());
        QCOMPARE(told.calls, 2);
    }

    void theOneFileHoldsTheLatestPicture()
    {
        QTemporaryDir pics;
        imaging::TCrImagePanel panel;
        imaging::TImageFileInfo info;
        Registry reg(pics.filePath("r.reg"));
        Told told;
        // Without a picture nothing happens.
        QCOMPARE(desktop::SetWallpaper(panel, info, reg, 0, 0, 0, Recorder(told)).Result, imaging::TResult::rsNothing);
        QCOMPARE(told.calls, 0);
        QVERIFY(!QFileInfo::exists(desktop::WallpaperFileName()));
        for (const QColor& color : {QColor(Qt::red), QColor(Qt::blue)}) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(color);
            const QString file = pics.filePath(color.name().mid(1) + ".png");
            QVERIFY(image.save(file));
            QVERIFY(imaging::OpenImageFile(panel, file, info));
            const imaging::TResult r = desktop::SetWallpaper(panel, info, reg, 3, 7, 9, Recorder(told));
            QCOMPARE(r.Result, imaging::TResult::rsDone);
            QCOMPARE(r.Text, QString());
            const QImage written(desktop::WallpaperFileName(), "BMP");
            QCOMPARE(written.size(), QSize(40, 30));
            QCOMPARE(written.pixelColor(5, 5), color);
        }
        QCOMPARE(DesktopValues(reg), (QStringList{desktop::WallpaperFileName(), "0", "0", "7", "9"}));
        QCOMPARE(QDir(QFileInfo(desktop::WallpaperFileName()).path()).entryList(QDir::Files),
                 QStringList{"Zorvex wallpaper.bmp"});
        // Tile ignores the origin it is given.
        QCOMPARE(desktop::SetWallpaper(panel, info, reg, 0, 7, 9, Recorder(told)).Text, QString());
        QCOMPARE(DesktopValues(reg), (QStringList{desktop::WallpaperFileName(), "1", "0", "0", "0"}));

        // A wallpaper file that cannot be written: the save's error, and nothing else changes.
        QVERIFY(QFile::remove(desktop::WallpaperFileName()));
        QVERIFY(QDir().mkpath(desktop::WallpaperFileName()));
        const int calls = told.calls;
        const imaging::TResult failed = desktop::SetWallpaper(panel, info, reg, 2, 0, 0, Recorder(told));
        QCOMPARE(failed.Result, imaging::TResult::rsFailed);
        QCOMPARE(failed.Text, imaging::CodecErrorText(codec::kCannotCreate));
        QCOMPARE(told.calls, calls);
        QCOMPARE(reg.readValue(desktop::kDesktopKey, "WallpaperStyle"), QString("0"));
        QVERIFY(QDir().rmdir(desktop::WallpaperFileName()));
    }

    void positionDialog()
    {
        QList<QList<int>> applied;
        desktop::TWpForm form(QSize(300, 200), QSize(1024, 768), [&](int mode, int x, int y) {
            applied << QList<int>{mode, x, y};
        });
        QCOMPARE(form.windowTitle(), QString("Position Wallpaper"));
        QCOMPARE(form.LeftEdit()->maximum(), 1023);
        QCOMPARE(form.TopEdit()->maximum(), 767);
        QVERIFY(form.ApplyBtn()->isEnabled());
        form.ApplyBtn()->click();
        QVERIFY(!form.ApplyBtn()->isEnabled());
        form.CenterBtn()->click(); // (1024 - 300) / 2, (768 - 200) / 2
        QCOMPARE(form.LeftEdit()->value(), 362);
        QCOMPARE(form.TopEdit()->value(), 284);
        QVERIFY(form.ApplyBtn()->isEnabled()); // an edit enables it again
        form.ApplyBtn()->click();
        form.TileCheck()->click();
        QVERIFY(form.ApplyBtn()->isEnabled());
        form.OKBtnClick();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(applied, (QList<QList<int>>{{3, 0, 0}, {3, 362, 284}, {4, 362, 284}}));

        // A picture larger than the screen: the negative origin is held at 0.
        desktop::TWpForm large(QSize(3000, 2000), QSize(1024, 768), {});
        large.LeftEdit()->setValue(50);
        large.CenterBtn()->click();
        QCOMPARE(large.LeftEdit()->value(), 0);
        QCOMPARE(large.TopEdit()->value(), 0);
    }

    void gnomeIsToldThroughGsettings()
    {
        if (QStandardPaths::findExecutable("gsettings").isEmpty())
            QSKIP("gsettings is not installed");
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
        const QString path = home_.filePath("it's config/zorvex/Zorvex wallpaper.bmp");
        QCOMPARE(platform::ApplyDesktopWallpaper(path, 2), QString());
        const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        QCOMPARE(Gsettings("picture-uri"), '"' + uri + '"'); // printed in double quotes as it holds a '
        QCOMPARE(Gsettings("picture-uri-dark"), Gsettings("picture-uri"));
        QCOMPARE(Gsettings("picture-options"), QString("'stretched'"));
        QCOMPARE(platform::ApplyDesktopWallpaper(path, 4), QString());
        QCOMPARE(Gsettings("picture-options"), QString("'wallpaper'"));
        QCOMPARE(platform::ApplyDesktopWallpaper(QString(), 1), QString());
        QCOMPARE(Gsettings("picture-options"), QString("'none'"));
    }

    void otherDesktopsAndUnknownOnes()
    {
        using platform::DesktopKind;
        const auto xfce = platform::WallpaperCommands(DesktopKind::Xfce, "/w.bmp", 0,
                                                      {"/backdrop/screen0/monitorHDMI-1/workspace0/last-image"});
        QCOMPARE(xfce.size(), 2);
        QCOMPARE(xfce.at(0).arguments.last(), QString("/w.bmp"));
        QCOMPARE(xfce.at(1).arguments.mid(3, 1), QStringList{"/backdrop/screen0/monitorHDMI-1/workspace0/image-style"});
        QCOMPARE(xfce.at(1).arguments.last(), QString("2")); // tiled
        QCOMPARE(platform::WallpaperCommands(DesktopKind::XRoot, "/w.bmp", 2).at(0).arguments,
                 (QStringList{"--no-fehbg", "--bg-scale", "/w.bmp"}));
        qputenv("XDG_CURRENT_DESKTOP", "SomethingElse");
        qunsetenv("DISPLAY");
        QCOMPARE(platform::DetectDesktop(), DesktopKind::Unknown);
        QVERIFY(!platform::ApplyDesktopWallpaper("/w.bmp", 0).isEmpty());
    }
};

QTEST_MAIN(TestWallpaper)
#include "tst_wallpaper.moc"
