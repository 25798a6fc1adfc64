// Faults met while viewing folders in the real main window: the place in the folder lost when the
// list is read again, a status bar that misses a turn.
#include "Fixture.h"
#include "app/Main.h"
#include "app/StatusBar.h"
#include "browser/QuickFileList.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "imaging/CrPanel.h"
#include "platform/ProgramFolder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using app::TMainForm;
using platform::Setting;

class TestViewing : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    QTemporaryDir pics_;

    std::unique_ptr<TMainForm> make(const QString& folder)
    {
        const auto loc = platform::TSettingsLocation::Resolve(config_.path(), QString());
        auto form = std::make_unique<TMainForm>(loc, QStringList{"zorvex", folder, "/ds"});
        form->resize(900, 600);
        form->show();
        form->activateWindow(); // shortcuts act in the active window
        [&] { QVERIFY(QTest::qWaitForWindowActive(form.get())); }();
        return form;
    }

    static QString writeJpeg(const QString& folder, const QString& name, int w, int h)
    {
        QDir().mkpath(folder);
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(QColor(40, 120, 200));
        const QString path = QDir(folder).filePath(name);
        [&] { QVERIFY(img.save(path, "JPEG", 90)); }();
        return path;
    }

    // Keys go where the platform sends them: to the focused control. A release of Ctrl or Alt
    // clears the modifier, as the next real event would.
    static void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, key, mods);
        if (auto* form = qobject_cast<TMainForm*>(window))
            WaitForPictures(*form);
        if (mods & Qt::ControlModifier)
            QTest::keyRelease(target, Qt::Key_Control, {});
        if (mods & Qt::AltModifier)
            QTest::keyRelease(target, Qt::Key_Alt, {});
    }

    static void clickRow(TMainForm& f, int row)
    {
        QAbstractItemView* view = f.fileList()->currentView();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QVERIFY(WaitForPictures(f));
    }

    static QString shownName(const TMainForm& f) { return QFileInfo(f.fileInfo().FileName).fileName(); }

private slots:
    void initTestCase() { config::LoadDefaultMessages(); }

    // Every way the list is read again keeps the shown file selected, so that the next step goes
    // on from it and not from the first row.
    void stepAfterReReadGoesOnFromTheShownFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("broken"); // b.jpg does not load: "Error loading image"
        QTest::newRow("a file arrives (watch)") << "watch" << false;
        QTest::newRow("F5") << "refresh" << false;
        QTest::newRow("Show All Files (Ctrl+F1)") << "filter" << false;
        QTest::newRow("F5 after a failed load") << "refresh" << true;
        QTest::newRow("a file arrives after a failed load") << "watch" << true;
    }
    void stepAfterReReadGoesOnFromTheShownFile()
    {
        QFETCH(QString, how);
        QFETCH(bool, broken);
        const QString folder = pics_.filePath(QStringLiteral("reread-%1-%2").arg(how).arg(broken));
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            writeJpeg(folder, n, 40, 30);
        if (broken) {
            QFile b(QDir(folder).filePath("b.jpg"));
            QVERIFY(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
            b.write("no picture");
        }
        auto form = make(folder);
        clickRow(*form, form->fileList()->FindItem("b.jpg"));
        QCOMPARE(shownName(*form), QStringLiteral("b.jpg"));
        QCOMPARE(form->fileInfo().IsEmpty(), broken);
        const int reads = form->fileList()->model()->readCount();
        if (how == "watch")
            writeJpeg(folder, "d.jpg", 40, 30);
        else if (how == "refresh")
            press(form.get(), Qt::Key_F5);
        else
            press(form.get(), Qt::Key_F1, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(form->fileList()->model()->readCount() > reads, 10000);
        QCOMPARE(form->fileList()->ItemIndex(), form->fileList()->FindItem("b.jpg"));
        QCOMPARE(shownName(*form), QStringLiteral("b.jpg")); // not opened again, nothing else opened
        press(form.get(), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(shownName(*form), QStringLiteral("c.jpg"));
    }

    // A re-read does not select a row for a file of another folder that has the same name.
    void reReadLeavesAnotherFoldersFileUnselected()
    {
        const QString here = pics_.filePath("here");
        const QString there = pics_.filePath("there");
        writeJpeg(here, "same.jpg", 40, 30);
        const QString other = writeJpeg(there, "same.jpg", 50, 30);
        auto form = make(here);
        // SelectItem(-1) selects nothing new; the selection itself is cleared here.
        auto unselect = [&] { form->fileList()->currentView()->selectionModel()->clearSelection(); };
        unselect();
        form->CloseImage();
        QVERIFY(form->OpenImage(other));
        unselect();
        QCOMPARE(form->fileList()->ItemIndex(), -1);
        press(form.get(), Qt::Key_F5);
        QCOMPARE(form->fileList()->ItemIndex(), -1);
        QCOMPARE(form->fileInfo().FileName, other);
    }

    // After a modal window closes the main window is active again: its menu shortcuts act.
    void shortcutsActAfterAModalWindow_data()
    {
        QTest::addColumn<QString>("modal");
        QTest::newRow("full screen (Ctrl+U, Esc)") << "fullscreen";
        QTest::newRow("bookmark dialog (Ctrl+B, Esc)") << "bookmarks";
    }
    void shortcutsActAfterAModalWindow()
    {
        QFETCH(QString, modal);
        const QString folder = pics_.filePath("modal");
        writeJpeg(folder, "a.jpg", 40, 30);
        auto form = make(folder);
        clickRow(*form, 0);
        QTimer::singleShot(0, form.get(), [] {
            // Esc where the platform sends it, once the modal window is up.
            QTRY_VERIFY(QApplication::activeModalWidget());
            QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
        });
        press(form.get(), modal == "fullscreen" ? Qt::Key_U : Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_COMPARE(QApplication::activeWindow(), form.get());
        const bool tile = form->flag(Setting::TileImage);
        press(form.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(form->flag(Setting::TileImage), !tile);
    }

    // A text that its panel cannot show whole is there in full as the panel's tip; one that
    // fits has none. The panels keep their widths.
    void clippedStatusTextsHaveTips_data()
    {
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nameTip");
        QTest::newRow("wide bar, short name") << 1000 << "a.jpg" << false;
        QTest::newRow("long name") << 1000 << QString(200, u'a') + ".jpg" << true;
        QTest::newRow("narrow bar") << 480 << "holiday-photo.jpg" << true;
    }
    void clippedStatusTextsHaveTips()
    {
        QFETCH(int, barWidth);
        QFETCH(QString, name);
        QFETCH(bool, nameTip);
        app::TStatusBar bar;
        bar.resize(barWidth, 19);
        bar.show();
        app::StatusTexts t;
        const QString size = "10000x10000, True color, more than a panel of 125 holds";
        t.panel = {name, size, "JPEG", "Baseline"};
        bar.setTexts(t);
        auto tip = [&](int i) { return bar.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->toolTip(); };
        QCOMPARE(tip(0), nameTip ? name : QString());
        QCOMPARE(tip(1), size);
        QCOMPARE(tip(2), QString());
        QCOMPARE(tip(3), QString());
        QCOMPARE(bar.panelWidth(1), 125);
        t.panel[1] = "1x1";
        bar.setTexts(t);
        QCOMPARE(tip(1), QString());
        // A wider window makes room for the name, and its tip goes.
        bar.resize(5000, 19);
        QCOMPARE(tip(0), QString());
    }

    // A picture decoded at screen size still shows the file's own size.
    void statusBarGivesTheFullSizeOfAReducedDecode_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("jpeg") << "JPEG";
        QTest::newRow("png") << "PNG";
    }
    void statusBarGivesTheFullSizeOfAReducedDecode()
    {
        QFETCH(QString, format);
        const QString folder = pics_.filePath("large " + format);
        QDir().mkpath(folder);
        QImage img(6000, 4000, QImage::Format_RGB888);
        img.fill(QColor(40, 120, 200));
        QVERIFY(img.save(QDir(folder).filePath("large." + format.toLower()), qPrintable(format)));
        auto form = make(folder);
        clickRow(*form, 0);
        // The fitted view may add its scale after the size.
        QTRY_VERIFY(form->statusPanels()->text(1).startsWith(QStringLiteral("6000x4000")));
        QVERIFY(form->statusPanels()->text(1).endsWith(QStringLiteral(", True color")));
    }

    // The status bar shows the turned picture's size.
    void statusBarFollowsATurn_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("size");
        QTest::newRow("quarter turn") << "Rotate90Item" << 1 << "30x80, True color";
        QTest::newRow("two quarter turns") << "Rotate90Item" << 2 << "80x30, True color";
        QTest::newRow("half turn") << "Rotate180Item" << 1 << "80x30, True color";
        QTest::newRow("flip") << "FlipItem" << 1 << "80x30, True color";
    }
    void statusBarFollowsATurn()
    {
        QFETCH(QString, item);
        QFETCH(int, times);
        QFETCH(QString, size);
        const QString folder = pics_.filePath("turn");
        writeJpeg(folder, "wide.jpg", 80, 30);
        auto form = make(folder);
        clickRow(*form, 0);
        QCOMPARE(form->statusPanels()->text(1), QStringLiteral("80x30, True color"));
        for (int i = 0; i < times; ++i) {
            form->UpdateImageMenu();
            const auto spec = std::find_if(app::MenuItems().begin(), app::MenuItems().end(),
                                           [&](const app::MenuItemSpec& i) { return item == i.name; });
            QVERIFY(spec != app::MenuItems().end());
            form->menus().action(spec->id)->trigger();
        }
        QCOMPARE(form->statusPanels()->text(1), size);
        QCOMPARE(QApplication::overrideCursor(), nullptr); // the busy cursor is gone again
    }
};

QTEST_MAIN(TestViewing)
#include "tst_viewing.moc"
