// The message table, the language file written from it, the language storage's property list
// and the Charset setting's fonts.
#include "config/Charset.h"
#include "config/CharsetWidget.h"
#include "config/LangStorage.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "platform/ProfileFile.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace config;

// Named like the real window, for section names.
class TMainForm : public QMainWindow {
    Q_OBJECT
};

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LoadDefaultMessages(); }

    void texts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("first marker") << 0 << "FIRST message";
        QTest::newRow("OK") << 1 << "OK";
        QTest::newRow("Help") << 17 << "Help";
        QTest::newRow("unused 18") << 18 << "";
        QTest::newRow("unused 19") << 19 << "";
        QTest::newRow("load error") << 23 << "Error loading image";
        QTest::newRow("backslash") << 35 << "'%s:\\' is not accessible";
        QTest::newRow("pages") << 37 << ", %d of %d pages";
        QTest::newRow("File menu") << 38 << "&File";
        QTest::newRow("Exit") << 53 << "E&xit";
        QTest::newRow("unused 84") << 84 << "";
        QTest::newRow("unused 85") << 85 << "";
        QTest::newRow("About") << 86 << "&About...";
        QTest::newRow("degree 89") << 89 << QString::fromUtf8("Rotate &90\u00B0 Clockwise");
        QTest::newRow("degree 90") << 90 << QString::fromUtf8("Rotate 18&0\u00B0");
        QTest::newRow("Small Icons") << 97 << "Small Icons";
        QTest::newRow("Name") << 100 << "Name";
        QTest::newRow("Modified") << 103 << "Modified";
        QTest::newRow("first hint") << 104 << "File browser on/off";
        QTest::newRow("Options") << 118 << "Options";
        QTest::newRow("last marker") << 119 << "LAST message";
        QTest::newRow("beyond the table") << 120 << "";
        QTest::newRow("negative") << -1 << "";
    }
    void texts()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QCOMPARE(MessageText(index), text);
    }

    // The names stand for the documented numbers.
    void namesAndNumbers()
    {
        const std::pair<Msg, int> rows[] = {{Msg::BtnYes, 7},          {Msg::BtnHelp, 17},
                                            {Msg::RunSlideShow, 20},   {Msg::ErrorLoadingImage, 23},
                                            {Msg::FolderNotFound, 26}, {Msg::PagesSuffix, 37},
                                            {Msg::FileMenu, 38},       {Msg::AboutItem, 86},
                                            {Msg::pCopyItem, 87},      {Msg::pConfigureBMItem, 99},
                                            {Msg::ColName, 100},       {Msg::BrowseBtn, 104},
                                            {Msg::OptionsBtn, 118},    {Msg::LastMessage, 119}};
        for (auto [msg, number] : rows) {
            QCOMPARE(int(msg), number);
            QCOMPARE(MessageText(msg), MessageText(number));
        }
    }

    void onlyTheUnusedTextsAreEmpty()
    {
        for (int i = 0; i < kMessageCount; ++i)
            QCOMPARE(MessageText(i).isEmpty(), i == 18 || i == 19 || i == 84 || i == 85);
    }

    void dialogsGetTextsOneToSeventeen()
    {
        for (int i = 1; i <= 17; ++i)
            QCOMPARE(widgets::DialogText(i), MessageText(i));
        // The dialogs keep their copy: a later change of the table does not reach them.
        const int yes = int(Msg::BtnYes);
        SetMessageText(yes, "Ja");
        QCOMPARE(widgets::DialogText(7), QString("Yes"));
        SetMessageText(yes, DefaultMessageText(yes));
    }

    void languageFileKeepsTheTranslatorsSections()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("de.lng");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Translator]\nName=Anna\n[Strings]\n7=Ja\n500=extra\n[MainForm_Props]\nExitItem.Caption=&Ende\n");
        }
        QVERIFY(WriteLocaleStrings(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray once = f.readAll();
        f.close();
        QVERIFY(WriteLocaleStrings(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), once); // saving again changes nothing

        const platform::ProfileFile lng(path);
        // Keys already there keep their places; the others follow at the section's end.
        QStringList expectedKeys = {"7", "500"};
        for (int i = 0; i < kMessageCount; ++i)
            if (i != 7)
                expectedKeys.append(QString::number(i));
        QCOMPARE(lng.keys("Strings"), expectedKeys);
        for (int i = 0; i < kMessageCount; ++i)
            QCOMPARE(lng.readString("Strings", QString::number(i), "missing"), MessageText(i));
        QCOMPARE(lng.readString("Strings", "500"), QString("extra"));
        QCOMPARE(lng.readString("Translator", "Name"), QString("Anna"));
        QCOMPARE(lng.readString("MainForm_Props", "ExitItem.Caption"), QString("&Ende"));
        QVERIFY(once.contains("\n35='%s:\\' is not accessible\n"));
        QVERIFY(once.contains("\n18=\n19=\n"));
        QVERIFY(once.contains("\n89=Rotate &90\xC2\xB0 Clockwise\n"));
    }

    void aFreshLanguageFileStartsWithStrings()
    {
        QTemporaryDir dir;
        QVERIFY(WriteLocaleStrings(dir.filePath("en.lng")));
        QFile f(dir.filePath("en.lng"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("[Strings]\n0=FIRST message\n1=OK\n2=Cancel\n"));
    }

    void aRefusedWriteReportsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ro.lng");
        QVERIFY(platform::ProfileFile(path).writeString("Mine", "k", "v"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QString error;
        QVERIFY(!WriteLocaleStrings(path, &error));
        QCOMPARE(error, QString("Unable to write to %1").arg(path));
    }

    void mainWindowListHas79SortedCaptions()
    {
        QCOMPARE(kMainFormStoredProps.size(), 79);
        QStringList sorted = kMainFormStoredProps;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(sorted, kMainFormStoredProps);
        for (const QString& line : kMainFormStoredProps)
            QVERIFY2(line.endsWith(".Caption"), qPrintable(line));
    }

    void storedPropsResolve()
    {
        TMainForm form;
        auto* exit = new QAction(&form);
        exit->setObjectName("ExitItem");
        auto* list = new QListWidget(&form);
        list->setObjectName("FileList");
        TLangFormStorage storage(&form);
        storage.SetStoredProps({"ExitItem.Caption", "NoDot", ".Caption", "FileList.", " filelist . Font ",
                                "Missing.Caption", "EXITITEM.Hint"});
        storage.Loaded();
        QCOMPARE(storage.StoredProps(), QStringList({"ExitItem.Caption", " filelist . Font ", "EXITITEM.Hint"}));
        QCOMPARE(storage.component(0), exit);
        QCOMPARE(storage.component(1), list);
        delete exit; // the lines of a removed component go with it
        QCOMPARE(storage.StoredProps(), QStringList({" filelist . Font "}));
    }

    // A name matches without regard to case; of several objects that match, the first in
    // findChildren's order (an object, then everything it holds, then its next sibling) wins.
    void storedPropsTakeTheFirstMatchInTreeOrder()
    {
        TMainForm form;
        auto* panel = new QWidget(&form);
        auto* nested = new QAction(panel);
        nested->setObjectName("dup");
        auto* later = new QAction(&form);
        later->setObjectName("DUP");
        auto* kelvin = new QAction(&form);
        kelvin->setObjectName(QString::fromUtf8("\u212Aey")); // the Kelvin sign folds to k
        auto* deep = new QAction(new QObject(new QObject(panel)));
        deep->setObjectName("Deep");
        TLangFormStorage storage(&form);
        storage.SetStoredProps(
            {"Dup.Caption", "KEY.Caption", "dUP.Hint", "deep.Caption", "Gone.Caption", "Dup.Caption"});
        storage.Loaded();
        QCOMPARE(storage.StoredProps(),
                 QStringList({"Dup.Caption", "KEY.Caption", "dUP.Hint", "deep.Caption", "Dup.Caption"}));
        const QList<QObject*> expected{nested, kelvin, nested, deep, nested};
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(storage.component(i), expected.at(i));
        delete nested; // the next resolve finds the later one of that name
        QCOMPARE(storage.StoredProps(), QStringList({"KEY.Caption", "deep.Caption"}));
        storage.SetStoredProps({"dup.Caption", "Key.Caption"});
        storage.WriteState();
        QCOMPARE(storage.component(0), later);
        QCOMPARE(storage.component(1), kelvin);
    }

    void sectionNames()
    {
        TMainForm form;
        auto* list = new QListWidget(&form);
        list->setObjectName("FileList");
        auto* item = new QAction(&form);
        item->setObjectName("ExitItem");
        QObject loose;
        loose.setObjectName("Loose");
        QCOMPARE(TLangFormStorage::SectionName(&form), QString("TMainForm"));
        QCOMPARE(TLangFormStorage::SectionName(list), QString("TMainFormFileList"));
        QCOMPARE(TLangFormStorage::SectionName(item), QString("TMainForm.ExitItem"));
        QCOMPARE(TLangFormStorage::SectionName(&loose), QString("Loose"));
        TLangFormStorage storage(&form);
        QCOMPARE(storage.StoredPropsIniSection(), QString("TMainForm_StoredProps"));
        QCOMPARE(storage.MessagesIniSection(), QString("TMainForm_Messages"));
        storage.SetStoredPropsIniSection("MainForm_Props");
        QCOMPARE(storage.StoredPropsIniSection(), QString("MainForm_Props"));
    }

    void charsetMapsToWritingSystems_data()
    {
        QTest::addColumn<int>("charset");
        QTest::addColumn<int>("system"); // -1: none, fonts stay
        QTest::newRow("default") << 1 << -1;
        QTest::newRow("ANSI") << 0 << int(QFontDatabase::Latin);
        QTest::newRow("symbol") << 2 << int(QFontDatabase::Symbol);
        QTest::newRow("Russian") << 204 << int(QFontDatabase::Cyrillic);
        QTest::newRow("Greek") << 161 << int(QFontDatabase::Greek);
        QTest::newRow("Shift-JIS") << 128 << int(QFontDatabase::Japanese);
        QTest::newRow("Central European") << 238 << int(QFontDatabase::Latin);
        QTest::newRow("unknown") << 99 << -1;
    }
    void charsetMapsToWritingSystems()
    {
        QFETCH(int, charset);
        QFETCH(int, system);
        const auto ws = WritingSystemOfCharset(charset);
        QCOMPARE(ws ? int(*ws) : -1, system);
    }

    void charsetOneChangesNoFont()
    {
        QListWidget list;
        QFont odd("NoSuchFamilyAtAll", 13);
        list.setFont(odd);
        ApplyCharset(&list, 1);
        QCOMPARE(list.font(), odd);
        ApplyCharset(&list, 204);
        const QString family = QFontInfo(list.font()).family();
        if (QFontDatabase::families(QFontDatabase::Cyrillic).isEmpty())
            QSKIP("no font on this machine covers Cyrillic");
        QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic), qPrintable(family));
        QCOMPARE(list.font().pointSize(), 13);
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
