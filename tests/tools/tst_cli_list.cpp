// zorvex-cli list: the file list's rows, order and texts on the command line.
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void errors_data();
    void errors();

private:
    struct Result {
        int code;
        QStringList lines;
        QString err;
    };
    Result run(const QStringList& args);
    QTemporaryDir dir_;
};

void TestCli::initTestCase()
{
    if (!QFile::exists(ZORVEX_BUILD "/zorvex-cli"))
        QFAIL("zorvex-cli is not built");
    const struct {
        const char* name;
        qint64 size;
    } files[] = {{"b.jpg", 2000}, {"A.JPG", 10}, {"c.png", 5}, {".h.jpg", 1}, {"noext", 3}};
    for (const auto& f : files) {
        QFile file(dir_.filePath(f.name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(f.size));
    }
    QVERIFY(QDir(dir_.path()).mkdir("sub.jpg"));
}

TestCli::Result TestCli::run(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    p.start(ZORVEX_BUILD "/zorvex-cli", QStringList{"list"} + args);
    if (!p.waitForFinished(10000))
        return {-1, {}, "timeout"};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return {p.exitCode(), out.split('\n', Qt::SkipEmptyParts), QString::fromUtf8(p.readAllStandardError())};
}

void TestCli::rows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("names");
    // Names as stored ("A.JPG"); "*.*" is every file.
    QTest::newRow("default: *.*, by name") << QStringList{} << QStringList{"A.JPG", "b.jpg", "c.png", "noext"};
    QTest::newRow("mask, by size") << QStringList{"--mask", "*.jpg", "--sort", "size"} << QStringList{"A.JPG", "b.jpg"};
    QTest::newRow("inverted") << QStringList{"--mask", "*.jpg", "--sort", "size", "--invert"}
                              << QStringList{"b.jpg", "A.JPG"};
    QTest::newRow("hidden") << QStringList{"--mask", "*.jpg", "--hidden"} << QStringList{".h.jpg", "A.JPG", "b.jpg"};
    QTest::newRow("empty mask lists every file")
        << QStringList{"--mask", ""} << QStringList{"A.JPG", "b.jpg", "c.png", "noext"};
}

void TestCli::rows()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, names);
    const Result r = run(QStringList{dir_.path()} + args);
    QCOMPARE(r.code, 0);
    QStringList got;
    for (const QString& line : r.lines) {
        const QStringList cols = line.split('\t');
        QCOMPARE(cols.size(), 4);
        got << cols[0];
        if (cols[0] == "b.jpg") {
            QCOMPARE(cols[1], QString("2,000"));
            QCOMPARE(cols[2], QString("JPEG image"));
            QVERIFY2(cols[3].contains("  "), qPrintable(cols[3])); // date, two blanks, time
        }
    }
    QCOMPARE(got, names);
}

void TestCli::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("missing folder") << QStringList{"/no/such/folder"} << 1;
    QTest::newRow("a file, not a folder") << QStringList{ZORVEX_BUILD "/zorvex-cli"} << 1;
    QTest::newRow("no folder") << QStringList{} << 2;
    QTest::newRow("bad sort column") << QStringList{"/", "--sort", "colour"} << 2;
    QTest::newRow("unknown option") << QStringList{"/", "--fast"} << 2;
}

void TestCli::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Result r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY(r.lines.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli_list.moc"
