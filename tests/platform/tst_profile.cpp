// The settings file: profile-file semantics, the reading rules of each key type, list sections,
// the settings location and what a failed write leaves behind.
#include "platform/ProfileFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

#include "Files.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

class TestProfile : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    QString file(const QString& name = QStringLiteral("Zorvex.ini")) const { return tmp_.filePath(name); }
    void put(const QString& path, const QByteArray& bytes) { QVERIFY(putFile(path, bytes)); }
    QByteArray get(const QString& path) { return getFile(path); }

private slots:
    void integerRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // 777: the default
        QTest::newRow("decimal") << "156" << 156;
        QTest::newRow("negative") << "-2147483633" << -2147483633;
        QTest::newRow("plus") << "+5" << 5;
        QTest::newRow("blanks around") << "  42 " << 42;
        QTest::newRow("0x hex") << "0x1" << 1;
        QTest::newRow("0X hex") << "0XfF" << 255;
        QTest::newRow("0x alone is no number") << "0x" << 777;
        QTest::newRow("dollar hex") << "$10" << 16;
        QTest::newRow("top bit wraps") << "0x8000000F" << int(0x8000000Fu);
        QTest::newRow("nine hex digits") << "$100000000" << 777;
        QTest::newRow("dollar alone") << "$" << 777;
        QTest::newRow("word") << "yes" << 777;
        QTest::newRow("empty") << "" << 777;
        QTest::newRow("trailing text") << "12px" << 777;
        QTest::newRow("decimal overflow") << "2147483648" << 777;
        QTest::newRow("hex with sign inside") << "$-1" << 777;
    }
    void integerRule()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        put(file(), "[S]\nk=" + text.toUtf8() + "\n");
        QCOMPARE(ProfileFile(file()).readInteger("s", "K", 777), expected);
    }

    void keyTypes_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("read");
        QTest::addColumn<QByteArray>("written");
        const int animate = int(Setting::AnimateGIFs), quality = int(Setting::JPEGQuality);
        const int bk = int(Setting::BkColor);
        QTest::newRow("flag 2 is true") << animate << QByteArray("2") << 1 << QByteArray("1");
        QTest::newRow("flag yes gives default") << animate << QByteArray("yes") << 1 << QByteArray("1");
        QTest::newRow("flag 0") << animate << QByteArray("0") << 0 << QByteArray("0");
        QTest::newRow("byte keeps low 8 bits") << quality << QByteArray("300") << 44 << QByteArray("44");
        QTest::newRow("byte of -1") << quality << QByteArray("-1") << 255 << QByteArray("255");
        QTest::newRow("colour red") << bk << QByteArray("0x000000FF") << 255 << QByteArray("255");
        QTest::newRow("colour default") << bk << QByteArray("") << int(0x8000000Fu) << QByteArray("-2147483633");
    }
    void keyTypes()
    {
        QFETCH(int, setting);
        QFETCH(QByteArray, value);
        QFETCH(int, read);
        QFETCH(QByteArray, written);
        const auto s = Setting(setting);
        put(file(), QByteArray("[") + Key(s).section + "]\n" + Key(s).key + "=" + value + "\n");
        ProfileFile f(file());
        QCOMPARE(ReadSetting(f, s), read);
        QVERIFY(WriteSetting(f, s, ReadSetting(f, s)));
        QVERIFY(get(file()).contains(QByteArray(Key(s).key) + "=" + written + "\n"));
    }

    void colours()
    {
        QPalette pal;
        pal.setColor(QPalette::Active, QPalette::Button, QColor(1, 2, 3));
        QCOMPARE(ColorFromValue(int(0x8000000Fu), pal), QColor(1, 2, 3)); // button face
        QCOMPARE(ColorFromValue(0x000000FF, pal), QColor(255, 0, 0));     // 0x00BBGGRR
        QCOMPARE(ColorFromValue(0x00FF0000, pal), QColor(0, 0, 255));
        QCOMPARE(ColorFromValue(int(0x800000FFu), pal), QColor(Qt::black)); // no such system colour
    }

    void everyKeyHasItsDefaultInAnEmptyFile()
    {
        const ProfileFile none(file("missing.ini"));
        for (size_t i = 0; i < kSettings.size(); ++i) {
            const auto s = Setting(i);
            if (Key(s).type == SettingType::Text)
                QCOMPARE(ReadText(none, s), QString::fromUtf8(Key(s).textDef));
            else
                QCOMPARE(ReadSetting(none, s), Key(s).def);
        }
    }

    void namesIgnoreCaseAndWritesReplaceInPlace()
    {
        put(file(), "; a translator's note\n[common]\nwdiv = 10\nOther=keep\n\n[Mine]\nx=1\n");
        ProfileFile f(file());
        QCOMPARE(f.readInteger("COMMON", "WDiv", 0), 10);
        QVERIFY(f.writeInteger("Common", "WDIV", 200));
        QVERIFY(f.writeString("Common", "New", "v"));
        QVERIFY(f.writeString("Added", "k", "a=b"));
        QCOMPARE(get(file()), QByteArray("; a translator's note\n[common]\nWDIV=200\nOther=keep\nNew=v\n\n"
                                         "[Mine]\nx=1\n\n[Added]\nk=a=b\n"));
        QCOMPARE(f.readString("added", "K"), QString("a=b"));
    }

    void eraseSectionAndKey()
    {
        put(file(), "[A]\n1=x\n[B]\n2=y\n[C]\n3=z\n");
        ProfileFile f(file());
        QVERIFY(f.eraseSection("b"));
        QVERIFY(f.eraseKey("C", "3"));
        QVERIFY(f.eraseSection("nowhere"));
        QVERIFY(f.writeString("A", "", "nameless")); // nothing that could be read back
        QVERIFY(f.writeString("A", " ", "nameless"));
        QCOMPARE(get(file()), QByteArray("[A]\n1=x\n[C]\n"));
    }

    void valuesStopAt1023Characters()
    {
        const QString longText = QString(1100, QChar(0x00E9)); // two UTF-8 bytes each
        ProfileFile f(file());
        QVERIFY(f.eraseSection("T"));
        QVERIFY(f.writeString("T", "k", longText));
        QCOMPARE(f.readString("T", "k"), longText.left(1023));
    }

    void keyNamesStopAt8192Bytes()
    {
        QByteArray text = "[L]\n";
        for (int i = 0; i < 1100; ++i)
            text += "key" + QByteArray::number(i).rightJustified(4, '0') + "=v\n"; // 8 bytes a name
        put(file(), text);
        const QStringList keys = ProfileFile(file()).keys("L");
        QCOMPARE(keys.size(), (8192 - 1) / 8);
        QCOMPARE(keys.first(), QString("key0000"));
    }

    void lineBreaksCannotAddKeys()
    {
        ProfileFile f(file());
        QVERIFY(f.eraseSection("Common"));
        QVERIFY(f.writeString("File", "LastDir", "/tmp/x\n[Common]\nFullScreenStartUp=1"));
        QCOMPARE(f.hasSection("Common"), false);
        QCOMPARE(f.readString("File", "LastDir"), QString("/tmp/x [Common] FullScreenStartUp=1"));
    }

    void windowsBytesAreRead()
    {
        // A filter written on Windows: name, blank, 0x95, blank, mask; CRLF line ends.
        put(file(), "[CustomFilters]\r\n0=Pictures \x95 *.jpg\r\n");
        ProfileFile f(file());
        QCOMPARE(f.readString("CustomFilters", "0"), QString::fromUtf8("Pictures \u2022 *.jpg"));
        QVERIFY(f.writeString("CustomFilters", "1", "b"));
        QCOMPARE(get(file()), QByteArray("[CustomFilters]\r\n0=Pictures \x95 *.jpg\r\n1=b\r\n"));
    }

    void listSections()
    {
        put(file(), "[CustomFilters]\nzz=Second \xE2\x80\xA2 *.png\na=First \xE2\x80\xA2 *.jpg\nnoequals\nq=\n"
                    "e=x=y\n[Next]\n9=other\n");
        ProfileFile f(file());
        const QStringList list = ReadStringList(f, "CustomFilters");
        QCOMPARE(list, QStringList({QString::fromUtf8("Second \u2022 *.png"), QString::fromUtf8("First \u2022 *.jpg"),
                                    QString(), QString("x=y")}));
        QVERIFY(WriteStringList(list.mid(0, 2), f, "CustomFilters"));
        QCOMPARE(f.keys("CustomFilters"), QStringList({"0", "1"}));
        QCOMPARE(ReadStringList(f, "CustomFilters"), list.mid(0, 2));
        QCOMPARE(f.readString("Next", "9"), QString("other"));
    }

    void readOnlyFileFailsAndSticks()
    {
        put(file(), "[Common]\nWDiv=10\n[Theirs]\nk=v\n");
        const QByteArray before = get(file());
        QVERIFY(QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        ProfileFile f(file());
        QVERIFY(!f.writeInteger("Common", "WDiv", 10)); // even an unchanged value is a write
        QCOMPARE(f.errorText(), QString("Unable to write to %1").arg(file()));
        QVERIFY(QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!f.writeInteger("Common", "HDiv", 1)); // the failure sticks to this object
        QCOMPARE(get(file()), before);
        QVERIFY(ProfileFile(file()).writeInteger("Common", "HDiv", 1));
    }

    void aRunOfReadsOpensTheFileOnce()
    {
        put(file(), "[Common]\nWDiv=10\nExts=*.png;\n[Bookmarks]\nItem_0=/a\nItem_1=/b\n[CustomFilters]\n0=x\n");
        QVERIFY(WaitPastLastChange(file()));
        OpenCount opens(file());
        QVERIFY(opens.valid());
        for (int round = 0; round < 3; ++round) {
            const ProfileFile f(file()); // each reader of a start-up opens its own
            QCOMPARE(f.readInteger("common", "wdiv", 0), 10);
            QCOMPARE(ReadText(f, Setting::Exts), QString("*.png;"));
            QCOMPARE(ReadSetting(f, Setting::HDiv), 168);
            QCOMPARE(f.readString("Bookmarks", "Item_1"), QString("/b"));
            QCOMPARE(ReadStringList(f, "CustomFilters"), QStringList({"x"}));
            QVERIFY(f.hasKey("Bookmarks", "Item_0"));
            QCOMPARE(f.sections().size(), 3);
        }
        QCOMPARE(opens.take(), 1);
    }

    // Each read sees the file as it is on disk: whatever changed it after the last read.
    void aChangeBetweenReadsIsSeen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expected");
        QTest::newRow("rewritten in place, same size") << "in place" << 2;
        QTest::newRow("same size, times set back") << "times back" << 2;
        QTest::newRow("replaced by another file") << "replaced" << 2;
        QTest::newRow("written by this program") << "own write" << 2;
        QTest::newRow("removed") << "removed" << -1;
    }
    void aChangeBetweenReadsIsSeen()
    {
        QFETCH(QString, change);
        QFETCH(int, expected);
        const QString path = file("changes.ini");
        QFile::remove(path);
        put(path, "[A]\nk=1\n");
        QVERIFY(WaitPastLastChange(path));
        const ProfileFile reader(path);
        QCOMPARE(reader.readInteger("A", "k", -1), 1);
        {
            OpenCount opens(path);
            QCOMPARE(reader.readInteger("A", "k", -1), 1);
            QCOMPARE(opens.take(), 0); // the second read came from what the first one parsed
        }
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        if (change == "in place" || change == "times back") {
            put(path, "[A]\nk=2\n");
            if (change == "times back") { // as a copy that keeps times (cp -p) leaves them
                const timespec times[2] = {st.st_atim, st.st_mtim};
                QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
            }
        } else if (change == "replaced") {
            put(path + ".new", "[A]\nk=2\n");
            QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
        } else if (change == "own write") {
            QVERIFY(ProfileFile(path).writeInteger("A", "k", 2));
        } else {
            QVERIFY(QFile::remove(path));
        }
        QCOMPARE(reader.readInteger("A", "k", -1), expected);
        if (change == "removed") {
            put(path, "[A]\nk=3\n"); // and a file that appears is read
            QCOMPARE(reader.readInteger("A", "k", -1), 3);
        }
    }

    void aWriteKeepsWhatAnotherProgramChangedAfterTheLastRead()
    {
        const QString path = file("shared.ini");
        put(path, "[A]\nk=1\n");
        QVERIFY(WaitPastLastChange(path));
        ProfileFile mine(path);
        QCOMPARE(mine.readInteger("A", "k", 0), 1);
        put(path, "[A]\nk=1\n[Theirs]\nt=9\n"); // another instance saved meanwhile
        QVERIFY(mine.writeInteger("A", "k", 5));
        QCOMPARE(get(path), QByteArray("[A]\nk=5\n[Theirs]\nt=9\n"));
    }

    void writeCreatesTheFolder()
    {
        const QString path = tmp_.filePath("new/deeper/Zorvex.ini");
        ProfileFile f(path);
        QVERIFY(f.writeInteger("Common", "WDiv", 3));
        QCOMPARE(get(path), QByteArray("[Common]\nWDiv=3\n"));
        QVERIFY(!QFile::exists(tmp_.filePath("new/deeper/Zorvex.ini.tmp")));
    }

    void location_data()
    {
        QTest::addColumn<QByteArray>("cfg"); // empty: no Zorvex.cfg
        QTest::addColumn<bool>("windowsFolder");
        QTest::newRow("no cfg") << QByteArray() << false;
        QTest::newRow("WinDirIni=0") << QByteArray("[Common]\nWinDirIni=0\n") << false;
        QTest::newRow("WinDirIni=1") << QByteArray("[Common]\nWinDirIni=1\n") << true;
        QTest::newRow("WinDirIni=0x1") << QByteArray("[common]\nwindirini=0x1\n") << true;
        QTest::newRow("other section") << QByteArray("[Image]\nWinDirIni=1\n") << false;
    }
    void location()
    {
        QFETCH(QByteArray, cfg);
        QFETCH(bool, windowsFolder);
        QTemporaryDir program;
        if (!cfg.isEmpty())
            put(program.filePath("Zorvex.cfg"), cfg);
        const QString win = tmp_.filePath("config/zorvex/");
        const auto loc = TSettingsLocation::Resolve(program.path(), win);
        QCOMPARE(loc.ProgramFolder, program.path() + "/");
        QCOMPARE(loc.SettingsFileName(), (windowsFolder ? win : program.path() + "/") + "Zorvex.ini");
        // Without a configuration folder the settings stay beside the program.
        QCOMPARE(TSettingsLocation::Resolve(program.path(), QString()).SettingsFolder, program.path() + "/");
    }

    void windowsFolderFollowsXdg()
    {
        qputenv("XDG_CONFIG_HOME", tmp_.filePath("xdg").toUtf8());
        QCOMPARE(WindowsFolder(), tmp_.filePath("xdg") + "/zorvex/");
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
