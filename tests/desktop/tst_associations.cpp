// File type associations: the class keys of each type, taking over and giving back, and the
// user's mimeapps.list returned byte for byte.
#include "desktop/Associations.h"
#include "platform/MimeApps.h"

#include <QtTest>

using desktop::kAssocTypes;
using platform::Registry;

namespace {

const QString kExe = QStringLiteral("/opt/my apps/zorvex");
const QString kRoot = QStringLiteral("HKEY_CLASSES_ROOT\\");

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

std::array<bool, desktop::kAssocTypeCount> Only(int row)
{
    std::array<bool, desktop::kAssocTypeCount> a{};
    a[size_t(row)] = true;
    return a;
}

} // namespace

class TestAssociations : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QString regFile_;
    desktop::TDesktopFiles files_;

private slots:
    void initTestCase()
    {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath("data")));
        files_ = desktop::TDesktopFiles::ForUser();
        QCOMPARE(files_.mimeApps, home_.filePath("config/mimeapps.list"));
        QCOMPARE(files_.desktopEntry, home_.filePath("data/applications/zorvex.desktop"));
    }
    void init()
    {
        regFile_ = home_.filePath("config/zorvex/Registry.reg");
        QFile::remove(regFile_);
        QFile::remove(files_.mimeApps);
        QFile::remove(files_.desktopEntry);
    }

    void eachRowsKeysWhenRegisteredAndUnregistered_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < desktop::kAssocTypeCount; ++i)
            QTest::newRow(kAssocTypes[size_t(i)].listText) << i;
    }
    void eachRowsKeysWhenRegisteredAndUnregistered()
    {
        QFETCH(int, row);
        const auto& t = kAssocTypes[size_t(row)];
        const QString cls = kRoot + t.classKey;
        Registry reg(regFile_);
        QVERIFY(desktop::ApplyAssociations(reg, kExe, {}, Only(row), {}));
        QCOMPARE(desktop::ReadAssociations(reg, kExe), Only(row));
        QCOMPARE(reg.readValue(cls), QString(t.description));
        QCOMPARE(reg.readValue(cls + "\\DefaultIcon"), "/opt/my apps/zorvex," + QString::number(t.iconIndex));
        QVERIFY(reg.keyExists(cls + "\\Shell"));
        QCOMPARE(reg.readValue(cls + "\\Shell"), std::nullopt);
        QCOMPARE(reg.readValue(cls + "\\Shell\\Open"), std::nullopt);
        QCOMPARE(reg.readValue(cls + "\\Shell\\Open\\Command"), QStringLiteral("/opt/my apps/zorvex \"%1\""));
        QCOMPARE(reg.readValue(cls + "\\Shell\\Open\\DDEExec"), QStringLiteral("Open(\"%1\")"));
        QCOMPARE(reg.readValue(cls + "\\Shell\\Open\\DDEExec\\Application"), QStringLiteral("Zorvex"));
        QCOMPARE(reg.readValue(cls + "\\Shell\\Open\\DDEExec\\Topic"), QStringLiteral("Zorvex"));
        QStringList extensions{t.extension};
        for (const char* e : t.extraExtensions)
            if (e)
                extensions << e;
        for (const QString& ext : extensions)
            QCOMPARE(reg.readValue(kRoot + ext), QString(t.classKey));
        QVERIFY(!desktop::AssocMimeTypes(t).isEmpty());

        // Unticked: the command, icon and DDE values empty, the rest stays.
        QVERIFY(desktop::ApplyAssociations(reg, kExe, Only(row), {}, {}));
        QCOMPARE(desktop::ReadAssociations(reg, kExe), (std::array<bool, 8>{}));
        QCOMPARE(reg.readValue(cls), QString(t.description));
        for (const char* below : {"\\DefaultIcon", "\\Shell\\Open\\Command", "\\Shell\\Open\\DDEExec",
                                  "\\Shell\\Open\\DDEExec\\Application", "\\Shell\\Open\\DDEExec\\Topic"})
            QCOMPARE(reg.readValue(cls + below), QString(""));
        for (const QString& ext : extensions)
            QCOMPARE(reg.readValue(kRoot + ext), QString(t.classKey));
    }

    void anotherProgramsTypeIsLeftUntilTicked()
    {
        Registry reg(regFile_);
        const QString cmd = kRoot + "giffile\\Shell\\Open\\Command";
        QVERIFY(reg.openKey(cmd, true));
        QVERIFY(reg.writeValue(cmd, {}, QStringLiteral("/usr/bin/other \"%1\"")));
        QCOMPARE(desktop::ReadAssociations(reg, kExe), (std::array<bool, 8>{}));
        QVERIFY(desktop::UnregisterFileType(reg, "giffile", desktop::OpenCommand(kExe)));
        QCOMPARE(reg.readValue(cmd), QStringLiteral("/usr/bin/other \"%1\""));
        QVERIFY(!reg.keyExists(kRoot + "giffile\\Shell\\Open\\DDEExec\\Topic"));
        QVERIFY(!desktop::UnregisterFileType(reg, "pngfile", desktop::OpenCommand(kExe))); // no class key
        // Moved executable: the old path's types show unticked.
        QVERIFY(desktop::ApplyAssociations(reg, kExe, {}, Only(1), {}));
        QCOMPARE(desktop::ReadAssociations(reg, QStringLiteral("/elsewhere/zorvex")), (std::array<bool, 8>{}));
        QCOMPARE(reg.readValue(cmd), desktop::OpenCommand(kExe));
    }

    void nothingChangedWritesNothing()
    {
        Registry reg(regFile_);
        QVERIFY(!desktop::ApplyAssociations(reg, kExe, Only(3), Only(3), files_));
        QVERIFY(!QFileInfo::exists(regFile_));
        QVERIFY(!QFileInfo::exists(files_.mimeApps));
    }

    void mimeAppsComesBackExactly_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("no file") << QByteArray("<missing>");
        QTest::newRow("other types and defaults") << QByteArray(
            "# mine\n[Default Applications]\nimage/jpeg=gimp.desktop;eog.desktop;\ntext/plain=vim.desktop;\n\n"
            "[Added Associations]\nimage/jpeg=gimp.desktop;\n[Removed Associations]\nimage/png=bad.desktop;\n");
        QTest::newRow("sections absent") << QByteArray("[Removed Associations]\nimage/gif=x.desktop;\n");
        QTest::newRow("already ours among others")
            << QByteArray("[Default Applications]\nimage/gif=eog.desktop;zorvex.desktop;\n");
    }
    void mimeAppsComesBackExactly()
    {
        QFETCH(QByteArray, before);
        QVERIFY(QDir().mkpath(home_.filePath("config")));
        if (before != "<missing>")
            QVERIFY(Write(files_.mimeApps, before));
        Registry reg(regFile_);
        std::array<bool, 8> all;
        all.fill(true);
        QVERIFY(desktop::ApplyAssociations(reg, kExe, {}, all, files_));
        // Ours is the default of each type, and our entry runs zorvex-open beside the executable.
        const QByteArray during = Read(files_.mimeApps);
        for (const char* mime : {"image/jpeg", "image/gif", "image/png", "image/tiff", "image/bmp"})
            QVERIFY2(during.contains(QByteArray(mime) + "=zorvex.desktop;"), during.constData());
        QVERIFY(during.contains("text/plain=vim.desktop;") == before.contains("text/plain"));
        QVERIFY(Read(files_.desktopEntry).contains("Exec=\"/opt/my apps/zorvex-open\" %f\n"));
        QCOMPARE(QProcess::execute(QStringLiteral("desktop-file-validate"), {files_.desktopEntry}), 0);
        QVERIFY(Read(home_.filePath("data/applications/mimeinfo.cache")).contains("image/png=zorvex.desktop;"));

        QVERIFY(desktop::ApplyAssociations(reg, kExe, all, {}, files_));
        QCOMPARE(Read(files_.mimeApps), before);
        QVERIFY(!QFileInfo::exists(files_.desktopEntry));
        QVERIFY(!QFileInfo::exists(home_.filePath("data/applications/mimeinfo.cache"))); // ours alone
    }

    void aDefaultTheUserChangedMeanwhileStays()
    {
        Registry reg(regFile_);
        QVERIFY(desktop::ApplyAssociations(reg, kExe, {}, Only(5), files_));
        QVERIFY(Write(files_.mimeApps, "[Default Applications]\nimage/png=eog.desktop;\n"));
        QVERIFY(desktop::ApplyAssociations(reg, kExe, Only(5), {}, files_));
        QCOMPARE(Read(files_.mimeApps), QByteArray("[Default Applications]\nimage/png=eog.desktop;\n"));
    }

    void execPathIsQuotedForTheEntry()
    {
        const QString text = desktop::DesktopEntryText(QStringLiteral("/p/a \"b\" $HOME `x` 100%\\"));
        QVERIFY2(
            text.contains(QStringLiteral("Exec=\"/p/a \\\\\"b\\\\\" \\\\$HOME \\\\`x` 100%%\\\\\\\\/zorvex-open\" %f\n")
                              .replace(QLatin1String("\\\\`x`"), QLatin1String("\\\\`x\\\\`"))),
            qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestAssociations)
#include "tst_associations.moc"
