// External programs: the file arrives as one intact argument whatever its name holds, a missing
// program is reported, and the "&Run With" submenu is rebuilt from the list.
#include "config/ProgramsForm.h"
#include "config/RunWith.h"
#include "platform/DirReader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace config;

namespace {

QStringList captions(const QMenu& menu)
{
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class TestRunWith : public QObject {
    Q_OBJECT
private slots:
    void fileArrivesAsOneArgument_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("spaces") << "my holiday photo.jpg";
        QTest::newRow("quotes") << "it's \"quoted\".jpg";
        QTest::newRow("command substitution") << "$(touch x).jpg";
        QTest::newRow("semicolon and backquote") << "a;touch y;`touch z`.jpg";
        QTest::newRow("leading dash") << "-rf.jpg";
        QTest::newRow("no UTF-8") << platform::DecodeFileName("caf\xe9 \xff.jpg");
    }
    void fileArrivesAsOneArgument()
    {
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        // The program's own path holds a space too.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("my programs")));
        const QString program = dir.filePath(QStringLiteral("my programs/argv recorder"));
        QVERIFY(QFile::copy(QStringLiteral(ZORVEX_ARGV_RECORDER), program));
        const QString out = dir.filePath(QStringLiteral("argv.out"));
        qputenv("ZORVEX_ARGV_OUT", QFile::encodeName(out));
        const QString file = dir.filePath(fileName);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QStringList programs{FormatProgramEntry(QStringLiteral("Recorder"), program)};
        const QString error = RunWithProgram(programs, 0, file);
        QDir::setCurrent(previous);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(QFile::exists(out));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), platform::EncodeFileName(file) + '\0');
        for (const char* made : {"x", "y", "z"})
            QVERIFY(!QFile::exists(dir.filePath(QString::fromLatin1(made))));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("missing program") << "/no/such/program";
        QTest::newRow("not executable") << "/etc/hostname";
        QTest::newRow("a folder") << "/tmp";
    }
    void failures()
    {
        QFETCH(QString, command);
        QVERIFY(!RunProgramOn(command, QStringLiteral("/tmp/a.jpg")).isEmpty());
    }

    void nothingToRun()
    {
        const QStringList programs{FormatProgramEntry("P", "/no/such/program")};
        QVERIFY(RunWithProgram(programs, 0, QString()).isEmpty()); // no selected file
        QVERIFY(RunWithProgram(programs, 3, QStringLiteral("/tmp/a.jpg")).isEmpty());
    }

    void menu_data()
    {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QStringList>("shown");
        const QString a = "&Associated program", c = "&Configure Programs...";
        QTest::newRow("empty list") << QStringList{} << QStringList{a, "-", c};
        QTest::newRow("name with a bar") << QStringList{FormatProgramEntry("Gimp|the editor", "/usr/bin/gimp")}
                                         << QStringList{a, "-", "Gimp", "-", c};
        QTest::newRow("same name twice") << QStringList{FormatProgramEntry("Edit", "/bin/a"),
                                                        FormatProgramEntry("Edit", "/bin/b")}
                                         << QStringList{a, "-", "Edit", "Edit", "-", c};
    }
    void menu()
    {
        QFETCH(QStringList, programs);
        QFETCH(QStringList, shown);
        QMenu menu;
        menu.addAction(QStringLiteral("&Associated program"));
        QAction* sep = menu.addSeparator();
        menu.addAction(QStringLiteral("&Configure Programs..."));
        QList<int> ran;
        // A rebuild after a longer list leaves nothing of it behind.
        RebuildRunWithMenu(&menu, sep, {FormatProgramEntry("Old", "/x"), FormatProgramEntry("Older", "/y")},
                           [](int) {});
        RebuildRunWithMenu(&menu, sep, programs, [&](int i) { ran << i; });
        QCOMPARE(captions(menu), shown);
        QList<int> expected;
        for (int i = 0; i < programs.size(); ++i) {
            menu.actions().at(2 + i)->trigger();
            expected << i;
        }
        QCOMPARE(ran, expected);
    }

    void editorOkNeedsBothTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ok");
        QTest::newRow("both") << "Gimp"
                              << "/usr/bin/gimp" << true;
        QTest::newRow("blank name") << "  "
                                    << "/usr/bin/gimp" << false;
        QTest::newRow("no command") << "Gimp"
                                    << "" << false;
    }
    void editorOkNeedsBothTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(bool, ok);
        TProgDataForm form;
        QVERIFY(!form.OkBtn()->isEnabled());
        form.NameEdit()->setText(name);
        form.FileNameEdit()->setText(command);
        QCOMPARE(form.OkBtn()->isEnabled(), ok);
    }

    void browseStartsInTheProgramsFolder()
    {
        TProgDataForm form;
        form.FileNameEdit()->setText(QStringLiteral(ZORVEX_ARGV_RECORDER));
        QCOMPARE(form.BrowseFolder(), QFileInfo(QStringLiteral(ZORVEX_ARGV_RECORDER)).absolutePath());
        form.FileNameEdit()->setText(QStringLiteral("/no/such/program"));
        QVERIFY(form.BrowseFolder().isEmpty());
    }
};

QTEST_MAIN(TestRunWith)
#include "tst_runwith.moc"
