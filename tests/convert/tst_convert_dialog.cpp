// The conversion dialog on the offscreen platform: typed edits and their rules, the checks on
// OK, the size area, the depth lists; and the rounding that the rules use.
#include "convert/AdvConvert.h"
#include "convert/UpDownEdit.h"
#include "widgets/MessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using convert::TAdvConvertForm;
using convert::TUpDownEdit;

namespace {

enum Edit { WPercent, HPercent, WPixel, HPixel };

TUpDownEdit* editOf(const TAdvConvertForm& f, int e)
{
    const std::array<TUpDownEdit*, 4> edits{f.wPercentEdit(), f.hPercentEdit(), f.wPixelEdit(), f.hPixelEdit()};
    return edits[size_t(e)];
}

void type(TUpDownEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QStringList texts(const TAdvConvertForm& f)
{
    return {f.wPercentEdit()->text(), f.hPercentEdit()->text(), f.wPixelEdit()->text(), f.hPixelEdit()->text()};
}

imaging::TImageFileInfo trueColorInfo()
{
    imaging::TImageFileInfo info;
    info.FileName = QStringLiteral("/tmp/x.png");
    info.Kind = imaging::ikPng;
    info.Bits = 24;
    return info;
}

} // namespace

class TestConvertDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TAdvConvertForm> open(int w, int h, bool proportional, bool advanced = true)
    {
        auto f = std::make_unique<TAdvConvertForm>();
        convert::TConvertChoice c;
        c.Proportional = proportional;
        c.Advanced = advanced;
        f->Prepare(c, trueColorInfo(), w, h);
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get()))
            return nullptr;
        return f;
    }

    // Presses OK; the text of the error box it opened ("" when none), which is closed.
    QString pressOk(TAdvConvertForm& f)
    {
        QString shown;
        QTimer::singleShot(0, this, [&shown] {
            if (auto* box = qobject_cast<widgets::TMessageForm*>(QApplication::activeModalWidget())) {
                shown = box->message();
                box->reject();
            }
        });
        QTest::mouseClick(f.okBtn(), Qt::LeftButton);
        QCoreApplication::processEvents();
        return shown;
    }

private slots:
    void roundsHalvesToEven_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("expected");
        QTest::newRow("0.5") << 1 << 2 << 0;
        QTest::newRow("1.5") << 3 << 2 << 2;
        QTest::newRow("2.5") << 5 << 2 << 2;
        QTest::newRow("0.3") << 3 << 10 << 0;
        QTest::newRow("0.75") << 300 << 400 << 1;
        QTest::newRow("-2.5") << -5 << 2 << -2;
        QTest::newRow("-1.5") << -3 << 2 << -2;
    }
    void roundsHalvesToEven()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, expected);
        QCOMPARE(convert::RoundHalfEven(num, den), expected);
    }

    // What the four edits show after one of them was typed into.
    void editRules_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected"); // width %, height %, width px, height px
        QTest::newRow("50 % of 400x300") << 400 << 300 << true << int(WPercent) << "50"
                                         << QStringList{"50", "50", "200", "150"};
        QTest::newRow("100 pixels of 400")
            << 400 << 300 << true << int(WPixel) << "100" << QStringList{"25", "25", "100", "75"};
        QTest::newRow("3 of 1000 pixels")
            << 1000 << 500 << true << int(WPixel) << "3" << QStringList{"1", "1", "3", "2"};
        QTest::newRow("height % alone") << 400 << 300 << false << int(HPercent) << "50"
                                        << QStringList{"100", "50", "400", "150"};
        QTest::newRow("height pixels sets width")
            << 400 << 300 << true << int(HPixel) << "30" << QStringList{"10", "10", "40", "30"};
        QTest::newRow("halves to even") << 5 << 3 << true << int(WPercent) << "50" << QStringList{"50", "50", "2", "2"};
        QTest::newRow("a fraction is no number")
            << 400 << 300 << true << int(WPercent) << "0.1" << QStringList{"0.1", "100", "400", "300"};
        QTest::newRow("not a number") << 400 << 300 << true << int(WPercent) << "abc"
                                      << QStringList{"abc", "100", "400", "300"};
        QTest::newRow("zero") << 400 << 300 << true << int(WPixel) << "0" << QStringList{"100", "100", "0", "300"};
    }
    void editRules()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, proportional);
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        auto f = open(w, h, proportional);
        QVERIFY(f);
        QCOMPARE(texts(*f), QStringList({"100", "100", QString::number(w), QString::number(h)}));
        type(editOf(*f, edit), typed);
        QCOMPARE(texts(*f), expected);
    }

    // OK refuses enlarging and non-numbers with the two texts and stays open.
    void okChecks_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        const QString percent = QStringLiteral("Percent must be an integer between 1 and 100");
        const QString pixels = QStringLiteral("Pixel size must be an integer between 1 and source size");
        QTest::newRow("101 %") << int(WPercent) << "101" << percent;
        QTest::newRow("percent text") << int(HPercent) << "x" << percent;
        QTest::newRow("401 pixels") << int(WPixel) << "401" << pixels;
        QTest::newRow("0 pixels") << int(HPixel) << "0" << pixels;
        QTest::newRow("50 %") << int(WPercent) << "50"
                              << "";
    }
    void okChecks()
    {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        auto f = open(400, 300, true);
        QVERIFY(f);
        type(editOf(*f, edit), typed);
        QCOMPARE(pressOk(*f), box);
        QCOMPARE(f->isVisible(), !box.isEmpty());
        if (box.isEmpty()) {
            QCOMPARE(f->result(), int(QDialog::Accepted));
            QCOMPARE(f->Choice().Width, 200);
            QCOMPARE(f->Choice().Height, 150);
        }
    }

    // Escape and Cancel close without the checks, even over a refused text.
    void cancelSkipsChecks()
    {
        auto f = open(400, 300, true);
        QVERIFY(f);
        type(f->wPercentEdit(), QStringLiteral("101"));
        QTest::keyClick(f.get(), Qt::Key_Escape);
        QVERIFY(!f->isVisible());
        QCOMPARE(f->result(), int(QDialog::Rejected));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The size area: hidden and shown by "Advanced", the height ending 10 pixels below the
    // group or the button, the glyph following; the checks run while it is hidden too.
    void advancedArea()
    {
        auto f = open(400, 300, true, false);
        QVERIFY(f);
        QVERIFY(!f->sizesGroup()->isVisible());
        QCOMPARE(f->AdvImageIndex(), 0);
        const int bottom = [&] { return f->advBtn()->geometry().bottom() + 1 + 10; }();
        QCOMPARE(f->height(), bottom);
        const int width = f->width();
        QTest::mouseClick(f->advBtn(), Qt::LeftButton);
        QTRY_VERIFY(f->sizesGroup()->isVisible());
        QCOMPARE(f->AdvImageIndex(), 1);
        QCOMPARE(f->height(), f->sizesGroup()->geometry().bottom() + 1 + 10);
        QCOMPARE(f->width(), width);
        QVERIFY(f->AdvImage(0).pixmap(10, 10).toImage() != f->AdvImage(1).pixmap(10, 10).toImage());
        QTest::mouseClick(f->advBtn(), Qt::LeftButton);
        QVERIFY(!f->sizesGroup()->isVisible());
        QCOMPARE(f->height(), bottom);
        QCOMPARE(pressOk(*f), QString());
        QCOMPARE(f->Choice().Advanced, false);
        QCOMPARE(f->Choice().Width, 400);
    }

    // "Source sizes:" puts both percents back to 100 and so the pixels to the source size.
    void sourceSizesButton()
    {
        auto f = open(400, 300, false);
        QVERIFY(f);
        type(f->wPercentEdit(), QStringLiteral("30"));
        type(f->hPixelEdit(), QStringLiteral("7"));
        QTest::mouseClick(f->srcSizesBtn(), Qt::LeftButton);
        QCOMPARE(texts(*f), QStringList({"100", "100", "400", "300"}));
        QCOMPARE(f->srcSizeLabel()->text(), QStringLiteral("400 x 300"));
        QCOMPARE(f->srcResLabel()->text(), QStringLiteral("True color"));
    }

    // The arrows step within the limits and run the rules like typing.
    void upDownStaysWithinLimits()
    {
        auto f = open(400, 300, true);
        QVERIFY(f);
        f->wPercentEdit()->setFocus();
        QTest::keyClick(f->wPercentEdit(), Qt::Key_Up);
        QCOMPARE(f->wPercentEdit()->text(), QStringLiteral("100"));
        QTest::keyClick(f->wPercentEdit(), Qt::Key_Down);
        QCOMPARE(texts(*f), QStringList({"99", "99", "396", "297"}));
        f->wPixelEdit()->setFocus();
        f->wPixelEdit()->SetText(QStringLiteral("1"));
        QTest::keyClick(f->wPixelEdit(), Qt::Key_Down);
        QCOMPARE(f->wPixelEdit()->text(), QStringLiteral("1"));
    }

    // Every format has its depth list, refilled with the first item selected when it changes;
    // OK hands back the format's kind and the item's depth option.
    void formatsAndDepths()
    {
        auto f = open(40, 30, true);
        QVERIFY(f);
        QCOMPARE(f->formatCombo()->count(), 7);
        QCOMPARE(f->formatCombo()->currentIndex(), int(imaging::ikJpg));
        const int counts[] = {5, 3, 3, 4, 4, 5, 5};
        for (int index = 0; index < 7; ++index) {
            f->formatCombo()->setCurrentIndex(index);
            QCOMPARE(f->colorDepthCombo()->count(), counts[index]);
            QCOMPARE(f->colorDepthCombo()->currentIndex(), 0);
            QCOMPARE(f->colorDepthCombo()->currentText(), QStringLiteral("Automatic, from image source"));
        }
        f->formatCombo()->setFocus();
        f->formatCombo()->setCurrentIndex(imaging::ikTif);
        QTest::keyClick(f->formatCombo(), Qt::Key_Up); // TIFF -> PCX
        QCOMPARE(f->colorDepthCombo()->itemText(3), QStringLiteral("Black & White"));
        f->formatCombo()->setCurrentIndex(imaging::ikJpg);
        f->colorDepthCombo()->setCurrentIndex(2);
        QCOMPARE(f->colorDepthCombo()->currentText(), QStringLiteral("JPEG grayscale (8 bit)"));
        QCOMPARE(pressOk(*f), QString());
        QCOMPARE(f->Choice().Kind, imaging::ikJpg);
        QCOMPARE(f->Choice().Depth, imaging::ColorDepthOption::BlackWhite);
        QVERIFY(!f->optionsBtn()->isEnabled());
    }

    // A stored "CvtType" names the same format whatever was added: 0 to 5 and WebP's 16 are
    // targets, anything else (TGA, the read-only kinds, garbage) falls back to JPEG.
    void storedFormatNumbers_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bmp") << 0 << "Windows BMP";
        QTest::newRow("tif") << 5 << "TIFF image";
        QTest::newRow("webp") << 16 << "WebP image";
        QTest::newRow("tga") << 6 << "JPEG image";
        QTest::newRow("avif") << 17 << "JPEG image";
        QTest::newRow("negative") << -1 << "JPEG image";
        QTest::newRow("webp plus 256") << 272 << "JPEG image";
    }
    void storedFormatNumbers()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        TAdvConvertForm f;
        convert::TConvertChoice c;
        c.Kind = convert::ConvertKindOf(stored);
        f.Prepare(c, trueColorInfo(), 40, 30);
        QCOMPARE(f.formatCombo()->currentText(), shown);
        QCOMPARE(int(f.Choice().Kind), shown == "JPEG image" ? int(imaging::ikJpg) : stored);
    }

    // WebP's quality and lossless choice show only for WebP, in the room the dialog gives them;
    // they come in from the choice and go back out on OK; the height is the same again without them.
    void webPOptions()
    {
        auto f = open(40, 30, true, false);
        QVERIFY(f);
        const int jpegHeight = f->height();
        QVERIFY(!f->webPQualityEdit()->isVisible());
        f->formatCombo()->setCurrentIndex(convert::FormatIndexOf(imaging::ikWebp));
        QVERIFY(f->webPQualityEdit()->isVisible());
        QVERIFY(f->losslessCB()->isVisible());
        QTRY_VERIFY(f->losslessCB()->geometry().bottom() < f->height()); // room for the row, nothing cut off
        QCOMPARE(f->webPQualityEdit()->value(), 80);
        f->webPQualityEdit()->setFocus();
        f->webPQualityEdit()->selectAll();
        QTest::keyClicks(f->webPQualityEdit(), QStringLiteral("35"));
        QTest::keyClick(f->losslessCB(), Qt::Key_Space);
        QCOMPARE(pressOk(*f), QString());
        QCOMPARE(f->Choice().Kind, imaging::ikWebp);
        QCOMPARE(f->Choice().WebPQuality, 35);
        QVERIFY(f->Choice().WebPLossless);
        f->formatCombo()->setCurrentIndex(imaging::ikPng);
        QVERIFY(!f->losslessCB()->isVisible());
        QCOMPARE(f->height(), jpegHeight);
    }
};

QTEST_MAIN(TestConvertDialog)
#include "tst_convert_dialog.moc"
