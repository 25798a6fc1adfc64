// Inputs that once crashed a reader (found by the fuzz targets) must now fail cleanly or decode.
#include "codec/Codec.h"

#include <QDir>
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
        for (const QString& format : {QStringLiteral("bmp"), QStringLiteral("pcx"), QStringLiteral("tga")})
            for (const QString& f : QDir(root.filePath(format)).entryList(QDir::Files))
                QTest::newRow(qPrintable(format + '/' + f)) << format << root.filePath(format + '/' + f);
    }
    void readerSurvives()
    {
        QFETCH(QString, format);
        QFETCH(QString, file);
        const QByteArray path = QFile::encodeName(file);
        codec::Bitmap bmp;
        codec::Status s = format == "bmp" ? codec::readbmpfile(path, 8, true, bmp, nullptr)
            : format == "pcx"             ? codec::readpcxfile(path, 8, true, bmp, nullptr)
                                          : codec::readtgafile(path, 8, true, bmp, nullptr);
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
