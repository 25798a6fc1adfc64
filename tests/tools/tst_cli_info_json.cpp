// zorvex-cli info --json: one object a line that parses, holds the same facts as the text form,
// a photo's EXIF facts as exiftool reads them, and names of any bytes escaped correctly.
#include "CliRun.h"
#include "ExifFixture.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace testing;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every line of out as a JSON object; an empty list when any line is no object.
QList<QJsonObject> objects(const QString& out)
{
    QList<QJsonObject> list;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning("not a JSON object: %s (%s)", qPrintable(line), qPrintable(error.errorString()));
            return {};
        }
        list << doc.object();
    }
    return list;
}

// A camera's facts, in the given byte order: Sydney, 58 m up, a Nikon with a 35 mm lens.
QByteArray cameraExif(bool little)
{
    const ExifBuilder b(little);
    return b.build({
        {b.text(0x010F, "NIKON CORPORATION"), b.text(0x0110, "NIKON D750"), b.shortValue(0x0112, 8),
         b.text(0x0132, "2024:05:01 10:00:00"), b.pointer(0x8769, 1), b.pointer(0x8825, 2)},
        {b.rationals(0x829A, {{1, 250}}), b.rationals(0x829D, {{28, 10}}), b.shortValue(0x8827, 800),
         b.text(0x9003, "2024:04:30 18:45:12"), b.rationals(0x920A, {{350, 10}}),
         b.text(0xA434, "35.0 mm f/1.8 \"G\"")},
        {b.text(0x0001, "S"),
         b.rationals(0x0002, {{33, 1}, {51, 1}, {2448, 100}}),
         b.text(0x0003, "E"),
         b.rationals(0x0004, {{151, 1}, {12, 1}, {5508, 100}}),
         {0x0005, 1, 1, QByteArray(1, 0)},
         b.rationals(0x0006, {{58, 1}})},
    });
}

} // namespace

class TestCliInfoJson : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(ZORVEX_BUILD "/zorvex-cli"))
            QSKIP("zorvex-cli is not built in " ZORVEX_BUILD);
    }

    void exifFacts_data()
    {
        QTest::addColumn<bool>("little");
        QTest::newRow("Intel order") << true;
        QTest::newRow("Motorola order") << false;
    }
    void exifFacts()
    {
        QFETCH(bool, little);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        writeFile(path, jpegWithApp1(halves(60, 40), cameraExif(little)));
        const Run r = cli({"info", "--json", path});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QList<QJsonObject> list = objects(r.out);
        QCOMPARE(list.size(), 1);
        const QJsonObject exif = list[0]["exif"].toObject();
        QCOMPARE(exif["make"].toString(), QString("NIKON CORPORATION"));
        QCOMPARE(exif["model"].toString(), QString("NIKON D750"));
        QCOMPARE(exif["lens"].toString(), QString("35.0 mm f/1.8 \"G\""));
        QCOMPARE(exif["exposure_s"].toDouble(), 1.0 / 250);
        QCOMPARE(exif["f_number"].toDouble(), 2.8);
        QCOMPARE(exif["iso"].toInt(), 800);
        QCOMPARE(exif["focal_length_mm"].toDouble(), 35.0);
        QCOMPARE(exif["date_taken"].toString(), QString("2024:04:30 18:45:12")); // the original, not DateTime
        QCOMPARE(exif["orientation"].toInt(), 8);
        const QJsonObject gps = exif["gps"].toObject();
        QVERIFY(qAbs(gps["latitude"].toDouble() - -(33 + 51 / 60.0 + 24.48 / 3600)) < 1e-9);
        QVERIFY(qAbs(gps["longitude"].toDouble() - (151 + 12 / 60.0 + 55.08 / 3600)) < 1e-9);
        QCOMPARE(gps["altitude_m"].toDouble(), 58.0);
        // Orientation 8 stands the 60 x 40 picture up: the probe says so too.
        QCOMPARE(list[0]["width"].toInt(), 40);
        QCOMPARE(list[0]["height"].toInt(), 60);

        // exiftool, an independent reader, finds the same values in the same file.
        const QString exiftool = QStandardPaths::findExecutable("exiftool");
        if (exiftool.isEmpty())
            QSKIP("exiftool is not installed: our own values checked only");
        QProcess p;
        p.start(exiftool,
                {"-n", "-j", "-Make", "-Model", "-LensModel", "-ExposureTime", "-FNumber", "-ISO", "-FocalLength",
                 "-DateTimeOriginal", "-Orientation", "-GPSLatitude", "-GPSLongitude", "-GPSAltitude", path});
        QVERIFY(p.waitForFinished(30000));
        const QJsonObject ref = QJsonDocument::fromJson(p.readAllStandardOutput()).array()[0].toObject();
        QCOMPARE(exif["make"].toString(), ref["Make"].toString());
        QCOMPARE(exif["model"].toString(), ref["Model"].toString());
        QCOMPARE(exif["lens"].toString(), ref["LensModel"].toString());
        QCOMPARE(exif["iso"].toInt(), ref["ISO"].toInt());
        QCOMPARE(exif["orientation"].toInt(), ref["Orientation"].toInt());
        QCOMPARE(exif["date_taken"].toString(), ref["DateTimeOriginal"].toString());
        for (const auto& [ours, theirs] :
             {std::pair{"exposure_s", "ExposureTime"}, {"f_number", "FNumber"}, {"focal_length_mm", "FocalLength"}})
            QVERIFY2(qAbs(exif[ours].toDouble() - ref[theirs].toDouble()) < 1e-6, ours);
        for (const auto& [ours, theirs] :
             {std::pair{"latitude", "GPSLatitude"}, {"longitude", "GPSLongitude"}, {"altitude_m", "GPSAltitude"}})
            QVERIFY2(qAbs(gps[ours].toDouble() - ref[theirs].toDouble()) < 1e-6, ours);
    }

    // The profile's description and a camera's facts, in JPEG, PNG and TIFF files, as exiftool
    // (an independent reader) finds them; a PNG that Qt writes with its sRGB profile, and the
    // corpus's files where it is present.
    void profilesAndFactsMatchExiftool()
    {
        const QString exiftool = QStandardPaths::findExecutable("exiftool");
        if (exiftool.isEmpty())
            QSKIP("exiftool is not installed");
        QTemporaryDir dir;
        QImage srgb = halves(8, 8);
        srgb.setColorSpace(QColorSpace::SRgb);
        QVERIFY(srgb.save(dir.filePath("srgb.png")));
        QStringList files{dir.filePath("srgb.png")};
        const QString corpus = ZORVEX_CORPUS;
        for (const char* f : {"/gdk-pixbuf-tests/bug143608-comment.jpg", "/pillow-tests/Tests/images/iptc.jpg",
                              "/jpeg-decoder-tests/tests/reftest/images/mozilla/jpg-srgb-icc.jpg",
                              "/libjpeg-turbo-testimages/testimages/monkey16.png",
                              "/imagetestsuite/tif/ccd82bb72407d0ca03cac50eb42faf47.tif"})
            if (QFile::exists(corpus + f))
                files << corpus + f;
        const Run r = cli(QStringList{"info", "--json"} + files);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QList<QJsonObject> ours = objects(r.out);
        QCOMPARE(ours.size(), files.size());
        QProcess p;
        p.start(exiftool, QStringList{"-n", "-j", "-ProfileDescription", "-Make", "-Model", "-ISO"} + files);
        QVERIFY(p.waitForFinished(30000));
        const QJsonArray theirs = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        QCOMPARE(theirs.size(), files.size());
        for (int i = 0; i < files.size(); ++i) {
            const QJsonObject ref = theirs[i].toObject(), exif = ours[i]["exif"].toObject();
            QCOMPARE(ours[i]["icc"].toString(), ref["ProfileDescription"].toString());
            QCOMPARE(exif["make"].toString(), ref["Make"].toString());
            QCOMPARE(exif["model"].toString(), ref["Model"].toString());
            QCOMPARE(exif["iso"].toInt(), ref["ISO"].toInt());
        }
        QVERIFY(!ours[0]["icc"].toString().isEmpty());
    }

    // Segments that lie: offsets past the end, an IFD that points back at itself, counts that
    // would overflow. The file is still described, with what could be read.
    void brokenExifIsSurvived_data()
    {
        QTest::addColumn<QByteArray>("segment");
        const ExifBuilder b(false);
        QByteArray loop = b.build({{b.text(0x010F, "Loop"), b.pointer(0x8769, 0)}});
        QTest::newRow("EXIF IFD is IFD0") << loop;
        QByteArray huge = b.build({{b.text(0x010F, "Huge"), {0x0110, 2, 0x40000000u, b.u32(20)}}});
        QTest::newRow("count past the end") << huge;
        QByteArray cut = b.build({{b.text(0x010F, "A long make that is cut off")}});
        QTest::newRow("value cut off") << cut.left(cut.size() - 10);
        QTest::newRow("only the signature") << QByteArray("Exif\0\0MM", 8);
    }
    void brokenExifIsSurvived()
    {
        QFETCH(QByteArray, segment);
        QTemporaryDir dir;
        const QString path = dir.filePath("broken.jpg");
        writeFile(path, jpegWithApp1(halves(16, 16), segment));
        const Run r = cli({"info", "--json", path});
        QCOMPARE(r.status, 0);
        const QList<QJsonObject> list = objects(r.out);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0]["width"].toInt(), 16);
        const QString make = list[0]["exif"].toObject()["make"].toString();
        QVERIFY2(make.isEmpty() || make == "Loop" || make == "Huge", qPrintable(make));
    }

    // The JSON and the text form tell the same facts of the same files; a file that cannot be
    // read gives its error object, the others their facts, and the exit status is 1.
    void sameFactsAsTextAndWorstStatus()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo.jpg"), junk = dir.filePath("junk.png");
        writeFile(photo, jpegWithApp1(halves(60, 40), cameraExif(true)));
        writeFile(junk, "no picture at all");
        const QStringList files{photo, ZORVEX_SAMPLES "/bounce.gif", ZORVEX_SAMPLES "/pages.tif",
                                ZORVEX_SAMPLES "/checker-1bit.bmp"};
        const Run json = cli(QStringList{"info", "--json"} + files + QStringList{junk});
        QCOMPARE(json.status, 1);
        const QList<QJsonObject> list = objects(json.out);
        QCOMPARE(list.size(), files.size() + 1);
        QCOMPARE(list.last()["file"].toString(), junk);
        QVERIFY(!list.last()["error"].toString().isEmpty());
        QVERIFY2(json.err.contains(junk + ": "), qPrintable(json.err));

        const std::pair<const char*, const char*> names[] = {{"format", "format"},
                                                             {"width", "width"},
                                                             {"height", "height"},
                                                             {"bits", "depth"},
                                                             {"colors", "colours"},
                                                             {"description", "description"},
                                                             {"pages", "pages"},
                                                             {"frames", "frames"},
                                                             {"make", "make"},
                                                             {"iso", "iso"},
                                                             {"orientation", "orientation"},
                                                             {"icc", "icc"}};
        for (int i = 0; i < files.size(); ++i) {
            const Run text = cli({"info", files[i]});
            QVERIFY2(text.status == 0, qPrintable(text.err));
            QMap<QString, QString> facts;
            for (const QString& line : text.out.split('\n', Qt::SkipEmptyParts))
                facts.insert(line.section(": ", 0, 0), line.section(": ", 1));
            const QJsonObject& o = list[i];
            QCOMPARE(o["file"].toString(), files[i]);
            for (const auto& [t, j] : names) {
                QJsonValue v = o[j];
                if (v.isUndefined())
                    v = o["exif"].toObject().value(j);
                QVERIFY2(v.isUndefined() == !facts.contains(t), t);
                if (!v.isUndefined())
                    QCOMPARE(v.isString() ? v.toString() : QString::number(v.toInteger()), facts[t]);
            }
            QCOMPARE(o["truncated"].toBool(), facts["truncated"] != "no");
        }
        QCOMPARE(list[1]["frames"].toInt(), 12);
        QCOMPARE(list[2]["compression"].toString(), QString("LZW"));
    }

    // Quotes, backslashes, control characters and bytes that are no UTF-8 in a name: the line
    // still parses; valid characters come back as they were, the bytes as "file_hex".
    void namesAreEscaped()
    {
        QTemporaryDir dir;
        QFile sample(ZORVEX_SAMPLES "/wheel.png");
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray bytes = sample.readAll();
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray names[] = {QByteArray("q\"b\\s\tn\nc\x01.png"), QByteArray("bad\xff\xfe.png"),
                                    QByteArray("caf\xc3\xa9.png")};
        for (const QByteArray& name : names) {
            const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        // The shell hands over the names' own bytes, which a QString argument could not.
        QProcess p;
        p.start("/bin/sh",
                {"-c", "cd \"$1\" && exec \"$2\" info --json -- *", "sh", dir.path(), ZORVEX_BUILD "/zorvex-cli"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY(QString::fromUtf8(out).toUtf8() == out); // valid UTF-8 throughout
        const QList<QJsonObject> list = objects(QString::fromUtf8(out));
        QCOMPARE(list.size(), 3);
        QSet<QString> seen;
        for (const QJsonObject& o : list) {
            QCOMPARE(o["width"].toInt(), QImage(ZORVEX_SAMPLES "/wheel.png").width());
            seen << o["file"].toString();
            if (o["file"].toString().startsWith("bad"))
                QCOMPARE(o["file_hex"].toString(), QString(QByteArray("bad\xff\xfe.png").toHex()));
            else
                QVERIFY(!o.contains("file_hex"));
        }
        QCOMPARE(seen, (QSet<QString>{QString::fromUtf8("q\"b\\s\tn\nc\x01.png"),
                                      QString::fromUtf8("bad\uFFFD\uFFFD.png"), QString::fromUtf8("caf\xc3\xa9.png")}));
        // Qt cannot name the file that is no UTF-8 to remove it.
        QCOMPARE(QProcess::execute("/bin/rm", {"-rf", dir.path()}), 0);
    }
};

QTEST_GUILESS_MAIN(TestCliInfoJson)
#include "tst_cli_info_json.moc"
