// The bash completion offers every command and every option that zorvex-cli's help lists, so
// the two cannot drift apart.
#include "CliRun.h"

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace testing;

namespace {

// What the completion offers for the words of a command line, the last being completed.
QSet<QString> completions(const QStringList& words)
{
    QString line = "source \"$1\"; COMP_WORDS=(";
    for (const QString& w : words)
        line += '\'' + w + "' ";
    line += QStringLiteral("); COMP_CWORD=%1; _zorvex_cli; printf '%s\\n' \"${COMPREPLY[@]}\"").arg(words.size() - 1);
    QProcess p;
    p.start("bash", {"-c", line, "bash", ZORVEX_SOURCE "/resources/completion/zorvex-cli"});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    const QStringList out = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return QSet<QString>(out.begin(), out.end());
}

QSet<QString> optionsIn(const QString& help)
{
    QSet<QString> found;
    static const QRegularExpression option(QStringLiteral("(?<![\\w\"-])(--[a-z][a-z-]*|-r)(?![\\w-])"));
    for (auto it = option.globalMatch(help); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

} // namespace

class TestCliCompletion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(ZORVEX_BUILD "/zorvex-cli"))
            QSKIP("zorvex-cli is not built in " ZORVEX_BUILD);
        if (QStandardPaths::findExecutable("bash").isEmpty())
            QSKIP("bash is not installed");
    }

    void everyCommandAndOption()
    {
        const Run top = cli({"--help"});
        QCOMPARE(top.status, 0);
        QStringList commands;
        for (const QString& line : top.out.split('\n'))
            if (line.startsWith("  "))
                commands << line.simplified().section(' ', 0, 0);
        QVERIFY(commands.contains("convert"));
        const QSet<QString> offered = completions({"zorvex-cli", ""});
        for (const QString& command : commands) {
            QVERIFY2(offered.contains(command), qPrintable(command));
            const Run help = cli({command, "--help"});
            QCOMPARE(help.status, 0);
            const QSet<QString> options = optionsIn(help.out);
            QVERIFY2(!options.isEmpty(), qPrintable(command));
            const QSet<QString> completed = completions({"zorvex-cli", command, "-"});
            for (const QString& o : options)
                QVERIFY2(completed.contains(o), qPrintable(command + ' ' + o));
        }
    }

    void valuesOfOptions_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("offered");
        QTest::newRow("format") << QStringList{"zorvex-cli", "convert", "--format", "ti"} << "tif";
        QTest::newRow("compression") << QStringList{"zorvex-cli", "convert", "--compression", "l"} << "lzw";
        QTest::newRow("sort") << QStringList{"zorvex-cli", "list", "--sort", "d"} << "date";
    }
    void valuesOfOptions()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, offered);
        QCOMPARE(completions(words), QSet<QString>{offered});
    }

    // After "--" a word that looks like an option is a file name to complete, not an option.
    void nothingButFilesAfterDoubleDash()
    {
        QCOMPARE(completions({"zorvex-cli", "convert", "--", "--fo"}), QSet<QString>{});
    }
};

QTEST_GUILESS_MAIN(TestCliCompletion)
#include "tst_cli_completion.moc"
