// Inputs that once crashed a reader (found by the fuzz targets) must now fail cleanly or decode.
#include "codec/Codec.h"

#include <QDir>
#include <map>
#include <QFile>
#include <QtTest>

class TestFuzzCases : public QObject {
    Q_OBJECT
private slots:
    void readerSurvives_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        const QDir root(QStringLiteral(ZORVEX_FUZZ_CASES));
        for (const char* format : {"bmp", "pcx", "tga", "webp", "avif", "heif", "jxl", "raw"})
            for (const QString& f : QDir(root.filePath(format)).entryList(QDir::Files))
                QTest::newRow(qPrintable(format + ('/' + f))) << QString(format) << root.filePath(format + ('/' + f));
    }
    void readerSurvives()
    {
        QFETCH(QString, format);
        QFETCH(QString, file);
        const QByteArray path = QFile::encodeName(file);
        codec::Bitmap bmp;
        using Reader = codec::Status (*)(const char*, int, bool, codec::Bitmap&, const codec::ReadContext*);
        const std::map<QString, Reader> readers = {{"bmp", codec::readbmpfile},   {"pcx", codec::readpcxfile},
                                                   {"tga", codec::readtgafile},   {"webp", codec::readwebpfile},
                                                   {"avif", codec::readaviffile}, {"heif", codec::readheiffile},
                                                   {"jxl", codec::readjxlfile},   {"raw", codec::readrawfile}};
        const codec::Status s = readers.at(format)(path, 8, true, bmp, nullptr);
        if (s != codec::kOk)
            QVERIFY(*codec::StatusText(s));
        else
            QVERIFY(!bmp.empty());
        codec::FileInfo info;
        codec::fileinfo(path, info);
    }
};

QTEST_GUILESS_MAIN(TestFuzzCases)
#include "tst_fuzzcases.moc"
