// The conversion command on a real picture panel with real files: the dialog driven by its
// events, the save dialog answered by the test, the written files read back (ImageMagick's
// identify where it decides).
#include "app/ConvertCommands.h"
#include "app/FastOpen.h"
#include "convert/AdvConvert.h"
#include "convert/UpDownEdit.h"
#include "imaging/CrPanel.h"
#include "platform/Settings.h"
#include "widgets/MessageDlg.h"
#include "tests/imaging/GifFixture.h"
#include "tests/imaging/IcoFixture.h"
#include "tests/app/WaitingFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QBuffer>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using app::TConvertCommands;
using convert::TAdvConvertForm;
using platform::Setting;

namespace {

// What the test does in the conversion dialog before it presses OK (or Cancel).
struct DialogSteps {
    int format = -1; // -1: leave as remembered
    int depthItem = 0;
    int edit = -1; // 0 width %, 1 height %, 2 width px, 3 height px
    QString typed;
    bool advanced = false; // press "Advanced" once
    int webpQuality = -1;  // -1: leave as the dialog shows it
    bool lossless = false;
    bool cancel = false;
};

// The main window's part for the command: a panel with a file, the settings, the save dialog.
struct Rig {
    imaging::TCrImagePanel panel;
    imaging::TImageFileInfo info;
    platform::TSettingValues settings;
    QList<app::TSaveRequest> requests;
    QString answer; // the save dialog's choice, "" for Cancel
    std::function<void()> beforeSave;
    // The window's worker and its full-pixel reads, for a rig that has them.
    imaging::TReadWorker reads;
    std::unique_ptr<imaging::TFullPixelReads> fullPixels;
    app::TDecodeAhead ahead;
    std::unique_ptr<TConvertCommands> cmd;

    explicit Rig(bool fullReads = false)
    {
        panel.resize(320, 240);
        TConvertCommands::Host h;
        h.panel = &panel;
        h.fileInfo = [this]() -> const imaging::TImageFileInfo& { return info; };
        h.value = [this](Setting s) { return settings.value(s); };
        h.store = [this](Setting s, int v) { settings.set(s, v); };
        h.chooseFile = [this](const app::TSaveRequest& r) {
            requests << r;
            if (beforeSave)
                beforeSave();
            return answer;
        };
        if (fullReads) {
            fullPixels = std::make_unique<imaging::TFullPixelReads>(
                imaging::TFullPixelReads::Host{&panel, &reads, [this] { return info; }, {}});
            h.fullPixels = fullPixels.get();
        }
        cmd = std::make_unique<TConvertCommands>(h);
    }
    bool load(const QString& path) { return imaging::OpenImageFile(panel, path, info); }
    // As the window opens a photo in a fitted view: decoded reduced.
    bool loadFitted(const QString& path)
    {
        panel.SetFit(true);
        return app::OpenImageFast(panel, ahead, path, info);
    }
};

} // namespace

class TestConvertCommands : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QStringList boxes_;       // texts of the message boxes that opened
    bool yesToBoxes_ = false; // a box with a Yes button is answered Yes, else closed

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Runs the command, doing steps in the dialog when it opens and closing every box.
    void convert(Rig& rig, const DialogSteps& steps, const std::function<void()>& whileWaiting = {})
    {
        bool dialogSeen = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<widgets::TMessageForm*>(modal)) {
                boxes_ << box->message();
                if (QPushButton* yes = box->button(widgets::mbYes); yes && yesToBoxes_)
                    QTest::mouseClick(yes, Qt::LeftButton);
                else
                    box->reject();
            } else if (auto* f = qobject_cast<TAdvConvertForm*>(modal); f && !dialogSeen) {
                dialogSeen = true;
                if (steps.format >= 0)
                    f->formatCombo()->setCurrentIndex(steps.format);
                f->colorDepthCombo()->setCurrentIndex(steps.depthItem);
                if (steps.webpQuality >= 0)
                    f->webPQualityEdit()->setValue(steps.webpQuality);
                f->losslessCB()->setChecked(steps.lossless);
                if (steps.advanced)
                    QTest::mouseClick(f->advBtn(), Qt::LeftButton);
                if (steps.edit >= 0) {
                    convert::TUpDownEdit* e[] = {f->wPercentEdit(), f->hPercentEdit(), f->wPixelEdit(),
                                                 f->hPixelEdit()};
                    e[steps.edit]->selectAll();
                    QTest::keyClicks(e[steps.edit], steps.typed);
                }
                QTest::mouseClick(steps.cancel ? f->cancelBtn() : f->okBtn(), Qt::LeftButton);
            }
        });
        driver.start(5);
        rig.cmd->ConvertCurrentImage();
        // The full pixels of a reduced picture are read first, the command returning meanwhile.
        if (whileWaiting)
            whileWaiting();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.cmd->Waiting(), 20000);
    }

    static QString identify(const QString& format, const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, file});
        if (!p.waitForFinished(20000))
            return {};
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }

    QString noisePng(const QString& name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        QRandomGenerator rng(7);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, rng.generate() | 0xFF000000u);
        const QString p = path(name);
        [&] { QVERIFY(img.save(p, "PNG")); }();
        return p;
    }

private slots:
    void init()
    {
        boxes_.clear();
        yesToBoxes_ = false;
    }

    // A picture cut off in its file is saved only when the user says Yes to the warning.
    void truncatedPictureAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void truncatedPictureAsksFirst()
    {
        QFETCH(bool, yes);
        QImage img(noisePng(QStringLiteral("noise.png"), 128, 96));
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(img.save(&buffer, "JPEG"));
        }
        QFile cut(path(QStringLiteral("cut.jpg")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(jpeg.left(jpeg.size() * 2 / 3));
        cut.close();
        Rig rig;
        QVERIFY(rig.load(cut.fileName()));
        QVERIFY(rig.info.Truncated);
        rig.answer = path(QStringLiteral("cut-%1.png").arg(QTest::currentDataTag()));
        yesToBoxes_ = yes;
        DialogSteps steps;
        steps.format = imaging::ikPng;
        convert(rig, steps);
        QCOMPARE(boxes_.size(), 1);
        QVERIFY2(boxes_[0].contains(QStringLiteral("truncated")), qPrintable(boxes_[0]));
        QCOMPARE(rig.requests.size(), yes ? 1 : 0);
        QCOMPARE(QFileInfo::exists(rig.answer), yes);
        QCOMPARE(rig.settings.value(Setting::CvtType), int(imaging::ikPng));
    }

    // "Options..." is live only when the window says what it opens.
    void optionsButtonOpensWhatTheWindowGives()
    {
        imaging::TImageFileInfo info;
        info.FileName = path(QStringLiteral("x.png"));
        convert::TConvertChoice choice;
        int opened = 0;
        QTimer::singleShot(0, this, [&] {
            auto* f = qobject_cast<TAdvConvertForm*>(QApplication::activeModalWidget());
            QVERIFY(f);
            QVERIFY(f->optionsBtn()->isEnabled());
            QTest::mouseClick(f->optionsBtn(), Qt::LeftButton);
            QTest::mouseClick(f->cancelBtn(), Qt::LeftButton);
        });
        QVERIFY(!convert::ShowConvertDialog(nullptr, choice, info, 40, 30, [&] { ++opened; }));
        QCOMPARE(opened, 1);
        QTimer::singleShot(0, this, [&] {
            auto* f = qobject_cast<TAdvConvertForm*>(QApplication::activeModalWidget());
            QVERIFY(f);
            QVERIFY(!f->optionsBtn()->isEnabled());
            f->reject();
        });
        QVERIFY(!convert::ShowConvertDialog(nullptr, choice, info, 40, 30));
    }

    // Sizes from the dialog's edits reach the file; the source size writes the very pixels.
    void writesTheChosenSize_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("50 % proportional") << 0 << "50" << QSize(200, 150);
        QTest::newRow("100 pixels wide") << 2 << "100" << QSize(100, 75);
        QTest::newRow("height 10 %") << 1 << "10" << QSize(40, 30);
        QTest::newRow("source size") << -1 << "" << QSize(400, 300);
    }
    void writesTheChosenSize()
    {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QSize, expected);
        Rig rig;
        const QString source = noisePng("noise.png", 400, 300);
        QVERIFY(rig.load(source));
        rig.answer = path(QStringLiteral("out-%1.png").arg(QTest::currentDataTag()));
        DialogSteps steps;
        steps.format = imaging::ikPng;
        steps.edit = edit;
        steps.typed = typed;
        steps.advanced = true;
        convert(rig, steps);
        QVERIFY(boxes_.isEmpty());
        const QImage out(rig.answer);
        QCOMPARE(out.size(), expected);
        if (edit < 0)
            QCOMPARE(out.convertToFormat(QImage::Format_RGB32), QImage(source).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(rig.settings.value(Setting::CvtType), int(imaging::ikPng));
        QCOMPARE(rig.settings.flag(Setting::AdvEnabled), true);
    }

    void jpegGrayscale()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
            QSKIP("ImageMagick's identify is not installed");
        Rig rig;
        QVERIFY(rig.load(noisePng("colour.png", 64, 48)));
        rig.answer = path(QStringLiteral("gray.jpg"));
        DialogSteps steps;
        steps.format = imaging::ikJpg;
        steps.depthItem = 2; // "JPEG grayscale (8 bit)"
        convert(rig, steps);
        QVERIFY(boxes_.isEmpty());
        QCOMPARE(identify(QStringLiteral("%m %[colorspace] %wx%h"), rig.answer), QStringLiteral("JPEG Gray 64x48"));
    }

    // WebP from the dialog: lossless gives the very pixels back through dwebp, a lower quality
    // a smaller file; the choice is kept by the panel for the next conversion and "CvtType"
    // stores WebP's kind.
    void webp()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dwebp")).isEmpty())
            QSKIP("dwebp is not installed");
        Rig rig;
        const QString source = noisePng(QStringLiteral("webp-source.png"), 96, 64);
        QVERIFY(rig.load(source));
        const int webpIndex = convert::FormatIndexOf(imaging::ikWebp);
        struct Case {
            const char* name;
            int quality;
            bool lossless;
        };
        QMap<QString, qint64> sizes;
        for (const Case& c : {Case{"lossless", 50, true}, Case{"q90", 90, false}, Case{"q10", 10, false}}) {
            rig.answer = path(QStringLiteral("%1.webp").arg(QLatin1String(c.name)));
            DialogSteps steps;
            steps.format = webpIndex;
            steps.webpQuality = c.quality;
            steps.lossless = c.lossless;
            convert(rig, steps);
            QVERIFY(boxes_.isEmpty());
            QCOMPARE(rig.requests.last().Filter, QStringLiteral("WebP images (*.webp)"));
            QCOMPARE(rig.settings.value(Setting::CvtType), int(imaging::ikWebp));
            QCOMPARE(rig.panel.WebPQuality(), c.quality);
            QCOMPARE(rig.panel.WebPLossless(), c.lossless);
            sizes[QLatin1String(c.name)] = QFileInfo(rig.answer).size();
        }
        const QString decoded = path(QStringLiteral("lossless-dwebp.png"));
        QProcess dwebp;
        dwebp.start(QStringLiteral("dwebp"), {path(QStringLiteral("lossless.webp")), QStringLiteral("-o"), decoded});
        QVERIFY(dwebp.waitForFinished(20000));
        QCOMPARE(dwebp.exitCode(), 0);
        QCOMPARE(QImage(decoded).convertToFormat(QImage::Format_RGB32),
                 QImage(source).convertToFormat(QImage::Format_RGB32));
        QVERIFY2(sizes["q10"] < sizes["q90"], qPrintable(QStringLiteral("%1 %2").arg(sizes["q10"]).arg(sizes["q90"])));
    }

    // Whatever frame the panel shows, a GIF converts from the image's own current frame.
    void gifConvertsItsOwnFrame()
    {
        const QString gif = path(QStringLiteral("two.gif"));
        QVERIFY(
            giffixture::write(gif, 20, 10, {qRgb(255, 0, 0), qRgb(0, 0, 255)},
                              {giffixture::solid(QRect(0, 0, 20, 10), 0), giffixture::solid(QRect(0, 0, 20, 10), 1)}));
        Rig rig;
        QVERIFY(rig.load(gif));
        rig.panel.SetFrameIndex(1);
        rig.answer = path(QStringLiteral("frame.png"));
        DialogSteps steps;
        steps.format = imaging::ikPng;
        convert(rig, steps);
        QVERIFY(boxes_.isEmpty());
        const QImage out(rig.answer);
        QCOMPARE(out.size(), QSize(20, 10));
        QCOMPARE(out.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    }

    // An icon's transparent pixels are written on the panel's background colour.
    void iconOnTheBackground()
    {
        fixture::Entry e;
        e.pixel = [](int x, int) { return x < 8 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 255, 255); };
        const QString ico = path(QStringLiteral("half.ico"));
        {
            QFile f(ico);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(fixture::makeIco({e}));
        }
        Rig rig;
        rig.panel.SetColor(QColor(0, 255, 0));
        QVERIFY(rig.load(ico));
        rig.answer = path(QStringLiteral("icon.bmp"));
        DialogSteps steps;
        steps.format = imaging::ikBmp;
        steps.depthItem = 1; // 24 bit
        convert(rig, steps);
        QVERIFY(boxes_.isEmpty());
        const QImage out(rig.answer);
        QCOMPARE(out.size(), QSize(16, 16));
        QCOMPARE(out.pixel(2, 8) & 0xFFFFFF, 0x00FF00u);
        QCOMPARE(out.pixel(12, 8) & 0xFFFFFF, 0x0000FFu);
    }

    // Cancel in the save dialog writes nothing yet remembers the format; Cancel in the
    // conversion dialog remembers nothing new.
    void cancelling()
    {
        Rig rig;
        QVERIFY(rig.load(noisePng("pic.name.png", 40, 30)));
        DialogSteps steps;
        steps.format = imaging::ikGif;
        steps.advanced = true;
        convert(rig, steps);
        QCOMPARE(rig.requests.size(), 1);
        QCOMPARE(rig.requests[0].SuggestedName, QStringLiteral("pic.name.gif"));
        QCOMPARE(rig.requests[0].Filter, imaging::FilterOfKind(imaging::ikGif).section(QLatin1Char('|'), 0, 0));
        QCOMPARE(rig.requests[0].DefaultExt, QStringLiteral("gif"));
        QCOMPARE(rig.settings.value(Setting::CvtType), int(imaging::ikGif));
        QCOMPARE(rig.settings.flag(Setting::AdvEnabled), true);
        QVERIFY(QDir(dir_.path()).entryList({QStringLiteral("pic.name.gif")}).isEmpty());

        steps.format = imaging::ikTif;
        steps.advanced = true; // would hide the area again
        steps.cancel = true;
        convert(rig, steps);
        QCOMPARE(rig.requests.size(), 1);
        QCOMPARE(rig.settings.value(Setting::CvtType), int(imaging::ikGif));
        QCOMPARE(rig.settings.flag(Setting::AdvEnabled), true);
    }

    // A failed write shows text 22 and leaves no file; with no picture nothing opens at all.
    void failureAndNothingShown()
    {
        Rig rig;
        convert(rig, {});
        QVERIFY(rig.requests.isEmpty());
        QCOMPARE(rig.settings.value(Setting::CvtType), platform::DefaultValue(Setting::CvtType));

        QVERIFY(rig.load(noisePng("ok.png", 40, 30)));
        rig.answer = path(QStringLiteral("no/such/folder/out.png"));
        DialogSteps steps;
        steps.format = imaging::ikPng;
        convert(rig, steps);
        QCOMPARE(boxes_, QStringList{QStringLiteral("Image converting error")});
        QVERIFY(!QFileInfo::exists(rig.answer));
    }

    // While the worker writes, the window's thread keeps serving timers (and so paints).
    void saveKeepsTheEventLoopRunning()
    {
        Rig rig;
        QVERIFY(rig.load(noisePng("big.png", 2400, 1600)));
        rig.panel.SetTIFFCompression(imaging::coLZW);
        rig.answer = path(QStringLiteral("big.tif"));
        bool savingSeen = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { savingSeen = savingSeen || rig.cmd->Saving(); });
        rig.beforeSave = [&] { tick.start(1); };
        DialogSteps steps;
        steps.format = imaging::ikTif;
        convert(rig, steps);
        QVERIFY(boxes_.isEmpty());
        QVERIFY(savingSeen);
        imaging::TImageInfo written;
        QVERIFY(imaging::QueryImageInfo(rig.answer, written));
        QCOMPARE(QSize(written.Width, written.Height), QSize(2400, 1600));
    }

    // A reduced picture is saved with every pixel: they are read first while the window answers
    // input, the dialog comes once however often the command is asked for meanwhile, and the file
    // written equals a direct full decode of the source.
    void reducedPictureIsSavedWhole()
    {
        QImage img(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x * 7, y * 13, (x ^ y) & 255));
        const QString source = path(QStringLiteral("fitted.png"));
        QVERIFY(img.save(source));
        Rig rig(true);
        QVERIFY(rig.loadFitted(source));
        QVERIFY(rig.panel.Picture().bitmap()->reduced());
        rig.answer = path(QStringLiteral("fitted-out.png"));
        TWaitingFile waiting(source);
        QVERIFY(waiting.ok());
        QLineEdit typing;
        DialogSteps steps;
        steps.format = imaging::ikPng;
        convert(rig, steps, [&] {
            QVERIFY(rig.cmd->Waiting());
            QVERIFY(rig.fullPixels->Reading());
            QTest::keyClicks(&typing, QStringLiteral("abc"));
            QCOMPARE(typing.text(), QStringLiteral("abc"));
            rig.cmd->ConvertCurrentImage(); // asked again: still the one dialog
            waiting.release();
        });
        QVERIFY(boxes_.isEmpty());
        QCOMPARE(rig.requests.size(), 1);
        QVERIFY(!rig.panel.Picture().bitmap()->reduced());
        QCOMPARE(QImage(rig.answer).convertToFormat(QImage::Format_RGB32),
                 QImage(source).convertToFormat(QImage::Format_RGB32));

        // Its file gone before the next conversion of a reduced decode: the error comes at once,
        // no dialog asks for a format first, and nothing is written.
        QVERIFY(rig.loadFitted(source));
        QVERIFY(rig.panel.Picture().bitmap()->reduced());
        QVERIFY(QFile::remove(source));
        rig.answer = path(QStringLiteral("gone-out.png"));
        convert(rig, steps);
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(rig.requests.size(), 1);
        QVERIFY(!QFileInfo::exists(rig.answer));
    }

    // The platform's save dialog: one filter, the default extension, the overwrite question.
    void realSaveDialog()
    {
        const app::TSaveRequest r = app::SaveRequestFor(QStringLiteral("/a/b/photo.bmp"), imaging::ikJpg);
        QCOMPARE(r.SuggestedName, QStringLiteral("photo.jpg"));
        const std::unique_ptr<QFileDialog> d(app::MakeSaveDialog(nullptr, r));
        QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(d->nameFilters(), QStringList{r.Filter});
        QCOMPARE(d->defaultSuffix(), QStringLiteral("jpg"));
        QVERIFY(!d->testOption(QFileDialog::DontConfirmOverwrite));
    }
};

QTEST_MAIN(TestConvertCommands)
#include "tst_convert_commands.moc"
