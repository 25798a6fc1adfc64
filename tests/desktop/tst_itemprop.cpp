// The properties dialog and the file context menu: a photo's camera and exposure, size and
// permissions shown, a change of permissions applied or refused with its reason; the desktop
// entries that open a type, their Exec lines turned into argument lists, and "Open With"
// starting a recorded program with the file as its one argument.
#include "../codec/ExifBlock.h"
#include "desktop/ItemProp.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using desktop::TDesktopApp;
using desktop::TItemPropDialog;

namespace {

// A 40 × 30 JPEG with the photographer's EXIF block.
bool WritePhoto(const QString& path)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "JPEG"))
        return false;
    const std::vector<std::uint8_t> jpeg(data.begin(), data.end());
    const auto withExif = exiftest::WithExifSegment(jpeg, exiftest::PhotoBlock(false).build());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(withExif.data()), qint64(withExif.size())) == qint64(withExif.size());
}

bool WriteEntry(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("[Desktop Entry]\nType=Application\n" + body) > 0;
}

std::unique_ptr<TItemPropDialog> Dialog(const QString& path)
{
    desktop::TItemFacts facts;
    if (!desktop::ReadItemFacts(path, facts))
        return nullptr;
    return std::make_unique<TItemPropDialog>(facts);
}

unsigned ModeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return unsigned(st.st_mode) & 07777u;
}

} // namespace

class TestItemProp : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString photo_;

private slots:
    void initTestCase()
    {
        photo_ = dir_.filePath("holiday photo.jpg");
        QVERIFY(WritePhoto(photo_));
        QVERIFY(
            QFile::setPermissions(photo_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    void photoShowsCameraAndExposure()
    {
        const auto d = Dialog(photo_);
        QVERIFY(d);
        QCOMPARE(d->sheets()->count(), 3);
        QCOMPARE(d->fact("Name"), QString("holiday photo.jpg"));
        QVERIFY(d->fact("Type").contains("image/jpeg"));
        QCOMPARE(d->fact("Folder"), QDir::toNativeSeparators(dir_.path()));
        const qint64 size = QFileInfo(photo_).size();
        QVERIFY2(d->fact("Size").contains(QLocale().toString(size) + " bytes"), qPrintable(d->fact("Size")));
        QCOMPARE(d->fact("Dimensions"), QString("30 × 40 pixels")); // upright, as the viewer shows it
        QCOMPARE(d->fact("Camera make"), QString("Zorvex Optics"));
        QCOMPARE(d->fact("Camera model"), QString("ZX-1 Mark II"));
        QCOMPARE(d->fact("Lens"), QString("ZX 50mm F1.8"));
        QCOMPARE(d->fact("Exposure time"), QString("1/250 s"));
        QCOMPARE(d->fact("Aperture"), QString("f/2.8"));
        QCOMPARE(d->fact("ISO"), QString("400"));
        QCOMPARE(d->fact("Focal length"), QString("50 mm (75 mm in 35 mm film)"));
        QCOMPARE(d->fact("Orientation"), QString("Turned 90° right"));
        QCOMPARE(d->fact("GPS position"), QString("33.860000° S, 70.500000° W, -12.5 m"));
        QVERIFY(!d->fact("Date taken").isEmpty());
        QCOMPARE(d->fact("Permissions"), QString("rw-r--r-- (0644)"));
    }

    void fileThatIsNoPictureHasNoImageSheet()
    {
        const QString text = dir_.filePath("notes.txt");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const auto d = Dialog(text);
        QVERIFY(d);
        QCOMPARE(d->sheets()->count(), 2);
        QCOMPARE(d->fact("Size"), QString("1 byte"));
        QVERIFY(d->fact("Camera make").isEmpty());
    }

    void permissionsApplied()
    {
        const QString file = dir_.filePath("chmod.jpg");
        QVERIFY(QFile::copy(photo_, file));
        QVERIFY(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const auto d = Dialog(file);
        d->show();
        d->sheets()->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QVERIFY(!d->applyButton()->isEnabled());
        QCheckBox* groupWrite = d->permissionBox(0020);
        QVERIFY(groupWrite && groupWrite->isEnabled());
        QTest::mouseClick(groupWrite, Qt::LeftButton);
        d->permissionBox(0004)->setChecked(false); // others may no longer read
        QCOMPARE(d->fact("Permissions"), QString("rw-rw---- (0660)"));
        QVERIFY(d->applyButton()->isEnabled());
        QCOMPARE(ModeOf(file), 0644u); // nothing changes before Apply
        QTest::mouseClick(d->applyButton(), Qt::LeftButton);
        QCOMPARE(ModeOf(file), 0660u);
        QVERIFY(d->permissionError().isEmpty());
        QVERIFY(!d->applyButton()->isEnabled());
    }

    void permissionsRefusedWithReason()
    {
        const QString file = dir_.filePath("gone.jpg");
        QVERIFY(QFile::copy(photo_, file));
        const auto d = Dialog(file);
        QVERIFY(QFile::remove(file));
        d->permissionBox(0001)->setChecked(true);
        QVERIFY(!d->ApplyPermissions());
        QVERIFY2(d->permissionError().contains(QString::fromLocal8Bit(strerror(ENOENT))),
                 qPrintable(d->permissionError()));
        QVERIFY(d->applyButton()->isEnabled()); // the change is still to be made
    }

    void missingFileHasNoFacts()
    {
        desktop::TItemFacts facts;
        QString why;
        QVERIFY(!desktop::ReadItemFacts(dir_.filePath("never there.jpg"), facts, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!desktop::ShowShellProperties(dir_.filePath("never there.jpg"), nullptr));
    }

    void permissionText_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << 0754u << "rwxr-xr--";
        QTest::newRow("set-user-id with x") << 04755u << "rwsr-xr-x";
        QTest::newRow("set-group-id without x") << 02644u << "rw-r-Sr--";
        QTest::newRow("sticky") << 01777u << "rwxrwxrwt";
    }
    void permissionText()
    {
        QFETCH(unsigned, mode);
        QFETCH(QString, text);
        QCOMPARE(desktop::PermissionText(mode), text);
    }

    void execLines_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("argv"); // FILE stands for the path, URL for its URL
        QTest::addColumn<bool>("ok");
        QTest::newRow("file code") << "viewer %f" << QStringList{"viewer", "FILE"} << true;
        QTest::newRow("list code") << "viewer --new %F" << QStringList{"viewer", "--new", "FILE"} << true;
        QTest::newRow("url code") << "browser %U" << QStringList{"browser", "URL"} << true;
        QTest::newRow("no code appends") << "viewer" << QStringList{"viewer", "FILE"} << true;
        QTest::newRow("quoted words") << "\"/opt/my viewer/run\" \"--title=a \\\"b\\\"\" %f"
                                      << QStringList{"/opt/my viewer/run", "--title=a \"b\"", "FILE"} << true;
        QTest::newRow("icon and name") << "viewer %i %c %f"
                                       << QStringList{"viewer", "--icon", "pic", "Pic Viewer", "FILE"} << true;
        QTest::newRow("deprecated codes go") << "viewer %d %m %f" << QStringList{"viewer", "FILE"} << true;
        QTest::newRow("percent") << "viewer --zoom=50%% %f" << QStringList{"viewer", "--zoom=50%", "FILE"} << true;
        QTest::newRow("code inside a word") << "viewer --open=%f" << QStringList{"viewer", "--open=FILE"} << true;
        QTest::newRow("open quote") << "viewer \"%f" << QStringList{} << false;
        QTest::newRow("nothing to run") << "%d" << QStringList{} << false;
    }
    void execLines()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, argv);
        QFETCH(bool, ok);
        // A name that a shell would split, expand or run: it must stay one argument.
        const QString file = dir_.filePath("a b; $(touch x) 'q\".jpg");
        TDesktopApp app{"pic.desktop", "Pic Viewer", exec, "pic", "/x/pic.desktop"};
        QStringList got;
        QCOMPARE(desktop::ExpandExec(app, file, got), ok);
        if (!ok)
            return;
        for (QString& a : argv) {
            a.replace("FILE", file);
            a.replace("URL", QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
        }
        QCOMPARE(got, argv);
    }

    void applicationsForType()
    {
        QTemporaryDir data;
        const QString home = data.filePath("home"), system = data.filePath("system");
        QVERIFY(
            WriteEntry(home + "/applications/viewer.desktop", "Name=Home Viewer\nExec=hv %f\nMimeType=image/jpeg;\n"));
        QVERIFY(WriteEntry(system + "/applications/viewer.desktop",
                           "Name=System Viewer\nExec=sv %f\nMimeType=image/jpeg;\n"));
        QVERIFY(WriteEntry(system + "/applications/hidden.desktop",
                           "Name=Hidden\nExec=h\nHidden=true\nMimeType=image/jpeg;\n"));
        QVERIFY(WriteEntry(system + "/applications/missing.desktop",
                           "Name=Missing\nExec=m\nTryExec=/nonexistent/zorvex-m\nMimeType=image/jpeg;\n"));
        QVERIFY(WriteEntry(system + "/applications/png.desktop", "Name=PNG only\nExec=p\nMimeType=image/png;\n"));
        QVERIFY(WriteEntry(
            system + "/applications/kde/editor.desktop",
            "Name=Alpha Editor\nName[de]=Alpha Bearbeiter\nExec=ed\\s%f\nMimeType=text/plain;image/pjpeg;\n"));
        const QList<TDesktopApp> apps = desktop::ApplicationsForMime("image/jpeg", {home, system});
        QStringList names, ids;
        for (const TDesktopApp& a : apps) {
            names << a.name;
            ids << a.id;
        }
        // The home folder's entry hides the system's of the same id; an alias (pjpeg) counts.
        QCOMPARE(names, (QStringList{"Alpha Editor", "Home Viewer"}));
        QCOMPARE(ids, (QStringList{"kde-editor.desktop", "viewer.desktop"}));
        QCOMPARE(apps[0].exec, QString("ed %f"));
    }

    void contextMenuItems()
    {
        desktop::TItemActions actions;
        QString renamed;
        actions.rename = [&](const QString& p) { renamed = p; };
        actions.moveToTrash = [](const QString&) {};
        const auto menu = desktop::BuildShellContextMenu(photo_, nullptr, actions);
        QStringList names;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << (a->menu() ? a->menu()->objectName() : a->objectName());
        QCOMPARE(names, (QStringList{"OpenAction", "OpenWithMenu", "CopyPathAction", "ShowInFolderAction",
                                     "RenameAction", "TrashAction", "PropertiesAction"}));
        menu->findChild<QAction*>("CopyPathAction")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), photo_);
        menu->findChild<QAction*>("RenameAction")->trigger();
        QCOMPARE(renamed, photo_);

        // Without the window's file actions, they are not offered.
        const auto bare = desktop::BuildShellContextMenu(photo_, nullptr, {});
        QVERIFY(!bare->findChild<QAction*>("RenameAction"));
        QVERIFY(!bare->findChild<QAction*>("TrashAction"));
    }

    void openWithStartsTheProgramOnTheFile()
    {
        QTemporaryDir data;
        const QString out = data.filePath("argv");
        qputenv("ZORVEX_ARGV_OUT", QFile::encodeName(out));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath("share")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data.filePath("none")));
        QVERIFY(WriteEntry(data.filePath("share/applications/recorder.desktop"),
                           "Name=Recorder\nExec=" ZORVEX_ARGV_RECORDER " --from-menu %f\nMimeType=image/jpeg;\n"));
        const QString odd = dir_.filePath("a b; $(rm -rf x) 'q\".jpg");
        QVERIFY(QFile::copy(photo_, odd));
        const auto menu = desktop::BuildShellContextMenu(odd, nullptr, {});
        QAction* recorder = menu->findChild<QAction*>("OpenWith:recorder.desktop");
        QVERIFY(recorder);
        QCOMPARE(recorder->text(), QString("Recorder"));
        recorder->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> args = f.readAll().split('\0');
        QCOMPARE(args.size(), 3); // two arguments, each ended by a NUL
        QCOMPARE(args[0], QByteArray("--from-menu"));
        QCOMPARE(QFile::decodeName(args[1]), odd);
        QVERIFY(menu->property("zorvexActionResult").toBool());
    }
};

QTEST_MAIN(TestItemProp)
#include "tst_itemprop.moc"
