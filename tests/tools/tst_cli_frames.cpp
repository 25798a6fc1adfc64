// zorvex-cli convert goes through the panel's load and save: --frame N writes the GIF frame
// composed as the panel shows it, at the logical screen's size.
#include "imaging/BitmapGraphic.h"
#include "imaging/Crde96.h"

#include "tests/imaging/GifFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace imaging;

class TestCrPanelCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void frames_data();
    void frames();
    void refusals_data();
    void refusals();

private:
    int run(const QStringList& args, QString* err = nullptr);
    QTemporaryDir dir_;
    QString gif_;
};

int TestCrPanelCli::run(const QStringList& args, QString* err)
{
    QProcess p;
    p.start(QStringLiteral(ZORVEX_BUILD "/zorvex-cli"), QStringList{QStringLiteral("convert")} + args);
    if (!p.waitForFinished(30000))
        return -1;
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestCrPanelCli::initTestCase()
{
    if (!QFile::exists(QStringLiteral(ZORVEX_BUILD "/zorvex-cli")))
        QSKIP("zorvex-cli is not built in this build folder");
    gif_ = dir_.filePath(QStringLiteral("three.gif"));
    // Frame 0 red with a transparent corner, frame 1 a blue square, frame 2 erases nothing.
    giffixture::Frame first = giffixture::solid({0, 0, 6, 4}, 1, 1, 3);
    first.indices[0] = 3;
    QVERIFY(giffixture::write(gif_, 6, 4, {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)},
                              {first, giffixture::solid({2, 1, 2, 2}, 2, 3), giffixture::solid({5, 3, 1, 1}, 0)}));
}

void TestCrPanelCli::frames_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<QColor>("corner"); // (0, 0): transparent in every frame, shown on white
    QTest::addColumn<QColor>("middle"); // (2, 1)
    QTest::addColumn<QColor>("last");   // (5, 3)
    QTest::newRow("0") << 0 << QColor(Qt::white) << QColor(255, 0, 0) << QColor(255, 0, 0);
    QTest::newRow("1") << 1 << QColor(Qt::white) << QColor(0, 0, 255) << QColor(255, 0, 0);
    QTest::newRow("2: frame 1 restored") << 2 << QColor(Qt::white) << QColor(255, 0, 0) << QColor(0, 0, 0);
}

void TestCrPanelCli::frames()
{
    QFETCH(int, frame);
    QFETCH(QColor, corner);
    QFETCH(QColor, middle);
    QFETCH(QColor, last);
    const QString out = dir_.filePath(QStringLiteral("f%1.bmp").arg(frame));
    QString err;
    QCOMPARE(run({gif_, out, QStringLiteral("--frame"), QString::number(frame), QStringLiteral("--depth"),
                  QStringLiteral("24")},
                 &err),
             0);
    codec::Bitmap back;
    QString error;
    QVERIFY2(ReadImage(out, back, false, 0, error), qPrintable(error));
    const QImage img = ImageOfBitmap(back);
    QCOMPARE(img.size(), QSize(6, 4));
    QCOMPARE(QColor(img.pixel(0, 0)), corner);
    QCOMPARE(QColor(img.pixel(2, 1)), middle);
    QCOMPARE(QColor(img.pixel(5, 3)), last);
}

void TestCrPanelCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such frame") << QStringList{QStringLiteral("GIF"), QStringLiteral("OUT.png"),
                                                  QStringLiteral("--frame"), QStringLiteral("3")}
                                   << 1 << "there is no frame 3; the file has 3";
    QTest::newRow("not a GIF") << QStringList{QStringLiteral("BMP"), QStringLiteral("OUT.png"),
                                              QStringLiteral("--frame"), QStringLiteral("0")}
                               << 1 << "--frame is for animated GIF, WebP and JPEG XL files";
    QTest::newRow("with --to") << QStringList{QStringLiteral("GIF"), QStringLiteral("--to"),
                                              QStringLiteral("DIR"), QStringLiteral("--format"),
                                              QStringLiteral("png"), QStringLiteral("--frame"),
                                              QStringLiteral("0")}
                               << 2 << "--frame converts one IN to one OUT";
}

void TestCrPanelCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString bmp = dir_.filePath(QStringLiteral("plain.bmp"));
    codec::Bitmap b;
    QVERIFY(b.allocate(2, 2, 24));
    QString error;
    QVERIFY(WriteImage(b, bmp, ikBmp, ColorDepthOption::TrueColor, 24, TWriteOptions(), error));
    for (QString& a : args) {
        if (a == QLatin1String("GIF"))
            a = gif_;
        else if (a == QLatin1String("BMP"))
            a = bmp;
        else if (a == QLatin1String("OUT.png"))
            a = dir_.filePath(a);
        else if (a == QLatin1String("DIR"))
            a = dir_.filePath(QStringLiteral("batch"));
    }
    QString err;
    QCOMPARE(run(args, &err), status);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("OUT.png"))));
}

QTEST_GUILESS_MAIN(TestCrPanelCli)
#include "tst_cli_frames.moc"
