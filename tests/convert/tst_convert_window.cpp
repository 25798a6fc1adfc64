// The conversion from the real main window: its menu item and shortcut, the real save dialog,
// and a picture that the view decoded reduced, which converts at its full size, read while the
// window answers keys.
#include "app/Main.h"
#include "convert/AdvConvert.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/CrPanel.h"
#include "browser/QuickFileList.h"
#include "app/Toolbar.h"
#include "tests/app/WaitingFile.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using app::TMainForm;
using platform::Setting;

class TestConvertWindow : public QObject {
    Q_OBJECT
    QTemporaryDir config_;
    QTemporaryDir pics_;

private slots:
    void reducedPictureConvertsAtFullSize()
    {
        QImage img(3200, 2400, QImage::Format_RGB888);
        img.fill(QColor(30, 120, 200));
        QVERIFY(img.save(pics_.filePath("big.jpg"), "JPEG", 90));
        const auto loc = platform::TSettingsLocation::Resolve(config_.path(), QString());
        TMainForm form(loc, {QStringLiteral("zorvex"), pics_.path(), QStringLiteral("/ds")});
        form.resize(900, 600);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QAction* item = form.menus().action(app::MenuId::ConvertItem);
        QVERIFY(!item->isEnabled());

        form.fileList()->SelectItem(0);
        QVERIFY(QTest::qWaitFor([&] { return !form.loadPending(); }, 20000)); // loaded on a worker
        QVERIFY(!form.fileInfo().IsEmpty());
        QVERIFY(form.imgPanel()->Picture().bitmap()->reduced());
        QVERIFY(item->isEnabled());
        QVERIFY(form.menus().action(app::MenuId::pConvertItem)->isEnabled());

        const QString out = pics_.filePath("full.png");
        bool dialogSeen = false;
        bool saveSeen = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* f = qobject_cast<convert::TAdvConvertForm*>(modal); f && !dialogSeen) {
                dialogSeen = true;
                QCOMPARE(f->srcSizeLabel()->text(), QStringLiteral("3200 x 2400"));
                f->formatCombo()->setCurrentIndex(imaging::ikPng);
                QTest::mouseClick(f->okBtn(), Qt::LeftButton);
            } else if (auto* d = qobject_cast<QFileDialog*>(modal); d && !saveSeen) {
                saveSeen = true;
                QCOMPARE(d->nameFilters().size(), 1);
                d->selectFile(out);
                QMetaObject::invokeMethod(d, "accept");
            }
        });
        driver.start(5);
        const QImage direct = QImage(pics_.filePath("big.jpg")).convertToFormat(QImage::Format_RGB32);
        TWaitingFile waiting(pics_.filePath("big.jpg")); // its full pixels wait until let go
        QVERIFY(waiting.ok());
        QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
        QTest::keyRelease(&form, Qt::Key_Control, Qt::NoModifier);
        QTest::keyClick(form.fileList()->currentView(), Qt::Key_F4); // hides the bars meanwhile
        QVERIFY(form.toolbar()->isHidden());
        QTest::keyClick(form.fileList()->currentView(), Qt::Key_F3);
        QVERIFY(!dialogSeen);
        waiting.release();
        QTRY_VERIFY(saveSeen);
        QTRY_VERIFY(QFileInfo::exists(out));
        QCOMPARE(QImage(out).convertToFormat(QImage::Format_RGB32), direct);
        QCOMPARE(form.value(Setting::CvtType), int(imaging::ikPng));
    }
};

QTEST_MAIN(TestConvertWindow)
#include "tst_convert_window.moc"
