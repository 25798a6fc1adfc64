// The real main window's zoom, turn keys and drag and drop on the offscreen platform: zoom keys
// on the picture and the menu's Ctrl keys anywhere, the view modes they leave, the dimension
// panel, Keep zoom across pictures, the full-screen window's keys, turns by key against Qt's own
// transformations, and files dropped on the window or dragged out of the file list.
#include "Fixture.h"

#include "app/StatusBar.h"
#include "app/Toolbar.h"
#include "browser/DriveSelector.h"
#include "browser/FileListModel.h"
#include "browser/FolderListBox.h"
#include "browser/QuickFileList.h"
#include "fullscreen/FullScreen.h"
#include "imaging/CrPanel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

using app::MenuId;
using app::TMainForm;
using platform::Setting;

namespace {

// 3 by 2, every pixel its own colour, so that each turn gives a different picture.
QImage Asymmetric()
{
    QImage img(3, 2, QImage::Format_RGB32);
    const QRgb colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int i = 0; i < 6; ++i)
        img.setPixel(i % 3, i / 3, colours[i]);
    return img;
}

QImage Shown(TMainForm& f) { return f.imgPanel()->Picture().bitmap()->image().convertToFormat(QImage::Format_RGB32); }

void Drop(QWidget* target, const QList<QUrl>& urls, bool* accepted = nullptr, QPoint at = {},
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMimeData data;
    data.setUrls(urls);
    if (at.isNull())
        at = target->rect().center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    if (accepted)
        *accepted = enter.isAccepted();
    if (!enter.isAccepted())
        return;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class TestZoomDrop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(pics_.isValid());
        QVERIFY(MakePictureFolder(pics_));
        QVERIFY(QDir(pics_.path()).mkpath("other/inner"));
        QVERIFY(Asymmetric().save(pics_.filePath("other/turn.png")));
        QVERIFY(QFile::copy(QStringLiteral(ZORVEX_SAMPLES "/pages.tif"), pics_.filePath("other/pages.tif")));
    }

    // "+" on the picture leaves Auto Size (menu and button follow) for the step above the fitted
    // zoom; the dimension panel names it; "0" fits again; Ctrl+0 from the file list is 100 %.
    void zoomKeysLeaveTheViewModesAndShowInTheStatusBar()
    {
        auto w = make({pics_.filePath("a.png"), "/ds"});
        QVERIFY(w->flag(Setting::AutoSizeImage));
        const QString fitted = w->statusPanels()->text(1);
        QVERIFY2(fitted.startsWith("1600x1200 (") && fitted.endsWith(" %), True color"), qPrintable(fitted));
        w->imgPanel()->setFocus();
        PressKey(w.get(), Qt::Key_Plus);
        QVERIFY(!w->flag(Setting::AutoSizeImage));
        QVERIFY(!w->menus().action(MenuId::AutoSizeItem)->isChecked());
        QVERIFY(!w->toolbar()->button(app::ToolId::AutoSizeBtn)->isChecked());
        const int scale = w->imgPanel()->Scale();
        QVERIFY(scale == 50 || scale == 67); // the step above a fitted 1600 in some 600 pixels
        QCOMPARE(w->statusPanels()->text(1), QStringLiteral("1600x1200 (%1 %), True color").arg(scale));
        PressKey(w.get(), Qt::Key_0);
        QVERIFY(w->flag(Setting::AutoSizeImage));
        QVERIFY(w->menus().action(MenuId::AutoSizeItem)->isChecked());
        QCOMPARE(w->imgPanel()->Scale(), 100);
        QCOMPARE(w->statusPanels()->text(1), fitted);

        w->fileList()->currentView()->setFocus();
        PressKey(w.get(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(!w->flag(Setting::AutoSizeImage));
        QCOMPARE(w->imgPanel()->Scale(), 100);
        QCOMPARE(w->statusPanels()->text(1), QStringLiteral("1600x1200, True color"));
        // The plain keys stay the file list's there.
        PressKey(w.get(), Qt::Key_Plus);
        QCOMPARE(w->imgPanel()->Scale(), 100);
        PressKey(w.get(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(w->imgPanel()->Scale(), 150);
        PressKey(w.get(), Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(w->imgPanel()->Scale(), 200);
        PressKey(w.get(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(w->imgPanel()->Scale(), 150);
    }

    void ctrlWheelZoomsAtTheMouse()
    {
        auto w = make({pics_.filePath("a.png"), "/ds"});
        w->SetAutoSize(false);
        imaging::TCrImagePanel* panel = w->imgPanel();
        const QPoint at(200, 150);
        const QPointF point = panel->PicturePointAt(at);
        QWheelEvent e(QPointF(at), QPointF(panel->mapToGlobal(at)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(panel, &e);
        QCOMPARE(panel->Scale(), 200);
        const QPointF now = panel->PicturePointAt(at);
        QVERIFY(std::abs(now.x() - point.x()) <= 0.5 && std::abs(now.y() - point.y()) <= 0.5);
    }

    // Zoomed beyond a reduced decode, the full pixels arrive from the background and replace
    // it without moving the view.
    void fullPixelsArriveForAZoomKeepingThePlace()
    {
        QImage big(3200, 2400, QImage::Format_RGB888);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                big.setPixel(x, y, qRgb(x * 255 / 3200, y * 255 / 2400, 128));
        QVERIFY(big.save(pics_.filePath("other/big.jpg"), "JPEG", 90));
        auto w = make({pics_.filePath("other/big.jpg"), "/ds"});
        imaging::TCrImagePanel* panel = w->imgPanel();
        QVERIFY(panel->Picture().bitmap()->reduced());
        panel->setFocus();
        PressKey(w.get(), Qt::Key_1);
        panel->HorzScrollBar().SetPosition(1000);
        panel->VertScrollBar().SetPosition(700);
        panel->repaint(); // the paint finds the pixels short and asks for the full ones
        QTRY_VERIFY(!panel->Picture().bitmap()->reduced());
        QCOMPARE(panel->Picture().bitmap()->pixelSize(), QSize(3200, 2400));
        QCOMPARE(panel->HorzScrollBar().Position(), 1000);
        QCOMPARE(panel->VertScrollBar().Position(), 700);
        QCOMPARE(panel->Scale(), 100);
    }

    // Keep zoom on: the next file keeps 200 % and the place; off: it opens at 100 %.
    void keepZoomAcrossFiles()
    {
        for (bool keep : {true, false}) {
            auto w = make({pics_.filePath("a.png"), "/ds"});
            if (keep)
                w->menus().action(MenuId::KeepZoomItem)->trigger();
            QCOMPARE(w->flag(Setting::KeepZoom), keep);
            imaging::TCrImagePanel* panel = w->imgPanel();
            panel->setFocus();
            PressKey(w.get(), Qt::Key_1);
            PressKey(w.get(), Qt::Key_Plus);
            PressKey(w.get(), Qt::Key_Plus);
            QCOMPARE(panel->Scale(), 200);
            panel->HorzScrollBar().SetPosition(panel->HorzScrollBar().MaxPosition()); // the right edge
            w->NextFile();
            QVERIFY(WaitForPictures(*w));
            QCOMPARE(w->fileInfo().FileName, pics_.filePath("b.png"));
            QCOMPARE(panel->Scale(), keep ? 200 : 100);
            if (keep)
                QCOMPARE(panel->HorzScrollBar().Position(), panel->HorzScrollBar().MaxPosition());
            else
                QCOMPARE(panel->HorzScrollBar().Position(), 0);
        }
    }

    // The full-screen window takes the same keys; a zoom leaves its fit, "0" brings it back.
    void fullScreenZoomKeys()
    {
        auto w = make({pics_.filePath("a.png"), "/ds"});
        bool ran = false;
        WhenShown<fullscreen::TFullScreenForm>(this, [&](fullscreen::TFullScreenForm& form) {
            ran = true;
            form.SetFit(true);
            QTest::keyClick(&form, Qt::Key_1);
            QCOMPARE(form.ImgPanel()->Scale(), 100);
            QVERIFY(!form.ImgPanel()->Fit());
            QTest::keyClick(&form, Qt::Key_Plus);
            QCOMPARE(form.ImgPanel()->Scale(), 150);
            QTest::keyClick(&form, Qt::Key_Minus);
            QTest::keyClick(&form, Qt::Key_Minus);
            QCOMPARE(form.ImgPanel()->Scale(), 67);
            QTest::keyClick(&form, Qt::Key_0);
            QVERIFY(form.ImgPanel()->Fit());
            QCOMPARE(form.ImgPanel()->Scale(), 100);
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        w->ShowFullScreen(false, false);
        QVERIFY(ran);
    }

    // Each turn key gives what Qt's own transformation of the picture gives, from any pane.
    void turnKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QImage>("expected");
        const QImage a = Asymmetric();
        const int ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+R right") << int(Qt::Key_R) << ctrl << a.transformed(QTransform().rotate(90));
        QTest::newRow("Ctrl+L left") << int(Qt::Key_L) << ctrl << a.transformed(QTransform().rotate(270));
        QTest::newRow("Ctrl+Shift+R half") << int(Qt::Key_R) << ctrlShift << a.transformed(QTransform().rotate(180));
        QTest::newRow("Ctrl+Shift+V flip") << int(Qt::Key_V) << ctrlShift << a.mirrored(false, true);
        QTest::newRow("Ctrl+Shift+H mirror") << int(Qt::Key_H) << ctrlShift << a.mirrored(true, false);
    }
    void turnKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QImage, expected);
        auto w = make({pics_.filePath("other/turn.png"), "/ds"});
        QCOMPARE(Shown(*w), Asymmetric());
        w->fileList()->currentView()->setFocus();
        PressKey(w.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Shown(*w), expected.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(w->statusPanels()->text(1).left(3), expected.width() == 2 ? QString("2x3") : QString("3x2"));
    }

    // F8 and F7 page a multi-page TIFF without opening the pop-up menu.
    void frameKeysPageATiff()
    {
        auto w = make({pics_.filePath("other/pages.tif"), "/ds"});
        QCOMPARE(w->fileInfo().PageNumber, 0);
        PressKey(w.get(), Qt::Key_F8);
        QCOMPARE(w->fileInfo().PageNumber, 1);
        PressKey(w.get(), Qt::Key_F8);
        PressKey(w.get(), Qt::Key_F8); // the last page: nothing further
        QCOMPARE(w->fileInfo().PageNumber, 2);
        PressKey(w.get(), Qt::Key_F7);
        QCOMPARE(w->fileInfo().PageNumber, 1);
    }

    // A dropped file is shown in its folder; a dropped folder is browsed; a drop without local
    // files is refused.
    void drops()
    {
        auto w = make({pics_.filePath("a.png"), "/ds"});
        const QString file = pics_.filePath("other/turn.png");
        Drop(w->imgPanel(), {QUrl::fromLocalFile(file)});
        QTRY_COMPARE(w->fileInfo().FileName, file);
        QCOMPARE(QDir(w->Directory()), QDir(pics_.filePath("other")));
        QTRY_COMPARE(w->fileList()->SelectedName(), QString("turn.png"));

        Drop(w->fileList()->currentView()->viewport(), {QUrl::fromLocalFile(pics_.filePath("other/inner"))});
        QTRY_COMPARE(QDir(w->Directory()), QDir(pics_.filePath("other/inner")));
        QCOMPARE(w->fileInfo().FileName, file); // a folder shows no file

        bool accepted = true;
        Drop(w.get(), {QUrl("https://example.org/x.png")}, &accepted);
        QVERIFY(!accepted);
    }

    // Files dropped on a folder of the folder list are copied into it, or moved with Shift; the
    // list of the folder on screen follows.
    void dropOnFolderCopiesOrMoves()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("into"));
        for (const char* name : {"x.png", "y.png"})
            QVERIFY(Asymmetric().save(dir.filePath(name)));
        auto w = make({dir.filePath("x.png"), "/ds"});
        QTRY_VERIFY(w->fileList()->FindItem(QStringLiteral("y.png")) >= 0);
        browser::TFolderListBox* folders = w->dirTree();
        int row = -1;
        for (int i = 0; i < folders->count(); ++i)
            if (QDir(folders->RowPath(i)) == QDir(dir.filePath("into")))
                row = i;
        QVERIFY(row >= 0);
        const QPoint at = folders->visualItemRect(folders->item(row)).center();

        Drop(folders->viewport(), {QUrl::fromLocalFile(dir.filePath("x.png"))}, nullptr, at);
        QTRY_VERIFY(QFileInfo::exists(dir.filePath("into/x.png")));
        QVERIFY(QFileInfo::exists(dir.filePath("x.png")));
        QCOMPARE(QDir(w->Directory()), QDir(dir.path())); // the drop did not browse there

        Drop(folders->viewport(), {QUrl::fromLocalFile(dir.filePath("y.png"))}, nullptr, at, Qt::ShiftModifier);
        QTRY_VERIFY(QFileInfo::exists(dir.filePath("into/y.png")));
        QTRY_VERIFY(!QFileInfo::exists(dir.filePath("y.png")));
        QTRY_VERIFY(w->fileList()->FindItem(QStringLiteral("y.png")) < 0);
    }

    // Rows dragged out of the file list carry their files, and only their files.
    void rowsDragOutAsUriList()
    {
        auto w = make({pics_.filePath("a.png"), "/ds"});
        browser::TqFileListModel* model = w->fileList()->model();
        QVERIFY(model->mimeTypes().contains("text/uri-list"));
        const int a = w->fileList()->FindItem("a.png"), c = w->fileList()->FindItem("c.png");
        // Two columns of the same row and another row: each file once.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(c, 0), model->index(a, 0), model->index(a, 1)}));
        QVERIFY(data);
        QCOMPARE(data->urls(), QList<QUrl>({QUrl::fromLocalFile(pics_.filePath("a.png")),
                                            QUrl::fromLocalFile(pics_.filePath("c.png"))}));
        QVERIFY(data->hasFormat("text/uri-list"));
        QVERIFY(model->flags(model->index(a, 0)) & Qt::ItemIsDragEnabled);
        QCOMPARE(model->supportedDragActions() & Qt::MoveAction, Qt::DropActions());
    }

private:
    std::unique_ptr<TMainForm> make(QStringList args)
    {
        auto form = MakeMainForm(args);
        form->fileList()->setMask("*.png;*.bmp;*.tif");
        form->fileList()->SelectItem(form->fileList()->FindItem(QFileInfo(args.first()).fileName()));
        return form;
    }
    QTemporaryDir pics_;
};

QTEST_MAIN(TestZoomDrop)
#include "tst_zoomdrop.moc"
