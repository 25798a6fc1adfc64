// The registry store: keys made with their parents, default and named values, names without
// regard to case, and a file that another reader (or a later run) sees whole.
#include "platform/Registry.h"
#include "Files.h"

#include <QtTest>

class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    void keysValuesAndTheirFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cfg/Registry.reg")); // folder made on write
        platform::Registry reg(file);
        const QString key = QStringLiteral("HKEY_CLASSES_ROOT\\pngfile\\Shell\\Open");
        QVERIFY(!reg.openKey(key, false));
        QVERIFY(!reg.writeValue(key, {}, QStringLiteral("x"))); // no key, no value
        QVERIFY(reg.openKey(key, true));
        QVERIFY(reg.keyExists(QStringLiteral("HKEY_CLASSES_ROOT\\pngfile\\Shell"))); // parents too
        QCOMPARE(reg.readValue(key), std::nullopt);                                  // made, nothing written
        QVERIFY(reg.writeValue(key, {}, QStringLiteral("line one\nback\\slash = \"q\"")));
        QVERIFY(reg.writeValue(key, QStringLiteral("Wallpaper"), QString()));
        QVERIFY(reg.writeValue(QStringLiteral("hkey_classes_root\\PNGFILE\\shell\\open"), QStringLiteral("WALLPAPER"),
                               QStringLiteral("/p/é.bmp")));
        QVERIFY(!reg.writeValue(key, QStringLiteral("a=b"), QString()));
        QVERIFY(!reg.openKey(QStringLiteral("HKEY_CLASSES_ROOT\\\\x"), true));

        // A second store on the same file reads what the first wrote.
        platform::Registry again(file);
        QCOMPARE(again.readValue(key), QStringLiteral("line one\nback\\slash = \"q\""));
        QCOMPARE(again.readValue(key, QStringLiteral("wallpaper")), QStringLiteral("/p/é.bmp"));
        QVERIFY(getFile(file).contains("[HKEY_CLASSES_ROOT\\pngfile\\Shell\\Open]")); // first spelling kept
        QVERIFY(getFile(file).contains("Wallpaper="));
        QCOMPARE(QDir(dir.filePath("cfg")).entryList(QDir::Files), QStringList{"Registry.reg"}); // no temporary left

        QVERIFY(again.deleteValue(key, QStringLiteral("Wallpaper")));
        QCOMPARE(reg.readValue(key, QStringLiteral("Wallpaper")), std::nullopt);
        QVERIFY(reg.deleteKey(QStringLiteral("HKEY_CLASSES_ROOT\\pngfile\\Shell")));
        QVERIFY(!reg.keyExists(key));
        QVERIFY(reg.keyExists(QStringLiteral("HKEY_CLASSES_ROOT\\pngfile")));
    }

    void unwritableFileFailsTheWrite()
    {
        QTemporaryDir dir;
        QVERIFY(putFile(dir.filePath("blocker"), "a file where the folder should be"));
        platform::Registry reg(dir.filePath("blocker/Registry.reg"));
        QVERIFY(!reg.openKey(QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\Desktop"), true));
    }
};

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
