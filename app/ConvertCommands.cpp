#include "app/ConvertCommands.h"

#include "app/FastOpen.h"
#include "app/MenuSet.h"
#include "config/MessageTable.h"
#include "convert/AdvConvert.h"
#include "imaging/BitmapGraphic.h"
#include "imaging/CrPanel.h"
#include "widgets/MessageDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace app {

using platform::Setting;

TSaveRequest SaveRequestFor(const QString& shownFile, imaging::ImageKind kind)
{
    TSaveRequest r;
    const QString ext = imaging::ExtensionOfKind(kind);
    r.SuggestedName = QFileInfo(shownFile).completeBaseName() + QLatin1Char('.') + ext;
    r.Filter = imaging::FilterOfKind(kind).section(QLatin1Char('|'), 0, 0);
    r.DefaultExt = ext;
    return r;
}

QFileDialog* MakeSaveDialog(QWidget* parent, const TSaveRequest& request)
{
    auto* d = new QFileDialog(parent);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setNameFilter(request.Filter);
    d->setDefaultSuffix(request.DefaultExt);
    d->setOption(QFileDialog::DontConfirmOverwrite, false);
    d->selectFile(request.SuggestedName);
    return d;
}

namespace {

QString runSaveDialog(QWidget* parent, const TSaveRequest& request)
{
    const std::unique_ptr<QFileDialog> d(MakeSaveDialog(parent, request));
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
        return {};
    return d->selectedFiles().constFirst();
}

// A save's outcome; nothing to save passes silently.
bool succeeded(const imaging::TResult& result, QString& error)
{
    if (!result.Ok())
        error = result.Text;
    return result.Ok();
}

// A picture cut off in its file is saved only when the user says so: the rest of it is lost.
bool truncatedSaveConfirmed(QWidget* window, const imaging::TImageFileInfo& info)
{
    if (!info.Truncated)
        return true;
    const QString text =
        QCoreApplication::translate(
            "app", "%1 is truncated: only the part of the picture that could be read will be saved. Save it anyway?")
            .arg(QFileInfo(info.FileName).fileName());
    return widgets::MessageDlg(window, text, widgets::TMsgDlgType::mtWarning, widgets::mbYes | widgets::mbNo) ==
           widgets::mrYes;
}

// Runs work on a thread of its own while this thread serves paint, timers and posted calls
// but no user input; after kSaveProgressDelayMs a busy progress dialog says that it works.
void runOffThread(QWidget* window, const QString& what, const std::function<void()>& work)
{
    const std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    std::unique_ptr<QProgressDialog> progress;
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, [&] {
        progress = std::make_unique<QProgressDialog>(what, QString(), 0, 0, window);
        progress->setWindowTitle(QStringLiteral("Convert"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->show();
    });
    later.start(kSaveProgressDelayMs);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
}

} // namespace

TConvertCommands::TConvertCommands(Host host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    if (!host_.chooseFile)
        host_.chooseFile = [this](const TSaveRequest& r) { return runSaveDialog(host_.window, r); };
}

void TConvertCommands::attach(const TMenuSet& menus)
{
    for (MenuId id : {MenuId::ConvertItem, MenuId::pConvertItem})
        connect(menus.action(id), &QAction::triggered, this, &TConvertCommands::ConvertCurrentImage);
}

void TConvertCommands::ConvertCurrentImage()
{
    // Asked again while the full pixels are read: the dialog comes once.
    if (saving_ || waiting_ || host_.fileInfo().IsEmpty())
        return;
    if (!host_.fullPixels) {
        convertShown();
        return;
    }
    // The source is the picture's own full size, not a reduced decode nor the zoomed size: they
    // are read first, the window going on meanwhile. Another picture shown by then is not the one
    // asked for, and nothing is converted.
    waiting_ = true;
    QPointer<TConvertCommands> self(this);
    host_.fullPixels->WhenFull([self](imaging::TFullPixelReads::Outcome outcome) {
        if (!self)
            return;
        self->waiting_ = false;
        if (outcome == imaging::TFullPixelReads::Outcome::Unread)
            // Nothing to convert from but the reduced pixels: said before any dialog asks for more.
            widgets::MessageDlg(self->host_.window, config::MessageText(config::Msg::ImageConvertingError),
                                widgets::TMsgDlgType::mtError, widgets::mbOK);
        else if (outcome == imaging::TFullPixelReads::Outcome::Full)
            self->convertShown();
    });
}

void TConvertCommands::convertShown()
{
    const imaging::TImageFileInfo info = host_.fileInfo();
    if (info.IsEmpty())
        return;
    imaging::TCrImagePanel& panel = *host_.panel;
    const int width = panel.Picture().width();
    const int height = panel.Picture().height();

    convert::TConvertChoice choice;
    choice.Kind = convert::ConvertKindOf(host_.value(Setting::CvtType));
    choice.Advanced = host_.value(Setting::AdvEnabled) != 0;
    choice.Proportional = host_.value(Setting::PropChanges) != 0;
    // The panel's WebP quality follows its JPEG quality until one is chosen for WebP.
    choice.WebPQuality = panel.WebPQuality() >= 0 ? panel.WebPQuality() : panel.JPEGQuality();
    choice.WebPLossless = panel.WebPLossless();
    if (convert::ShowConvertDialog(host_.window, choice, info, width, height, host_.showOptions)) {
        host_.store(Setting::AdvEnabled, choice.Advanced);
        host_.store(Setting::PropChanges, choice.Proportional);
        if (choice.Width == width && choice.Height == height)
            choice.Width = choice.Height = 0;
        if (choice.Kind == imaging::ikWebp)
            panel.SetWebPOptions(choice.WebPQuality, choice.WebPLossless);
        const QString path = truncatedSaveConfirmed(host_.window, info)
                                 ? host_.chooseFile(SaveRequestFor(info.FileName, choice.Kind))
                                 : QString();
        if (!path.isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); // the dialogs' areas repaint
            QString error;
            const bool ok = save(info, path, choice, error);
            if (!ok)
                widgets::MessageDlg(host_.window, config::MessageText(config::Msg::ImageConvertingError),
                                    widgets::TMsgDlgType::mtError, widgets::mbOK);
            emit Saved(path, ok);
        }
    }
    host_.store(Setting::CvtType, choice.Kind);
}

bool TConvertCommands::save(const imaging::TImageFileInfo& info, const QString& path,
                            const convert::TConvertChoice& choice, QString& error)
{
    imaging::TCrImagePanel& panel = *host_.panel;
    const imaging::Graphic* shown = panel.Picture().graphic();
    if (!shown)
        return true;
    const TBusyCursor busy(true);
    const imaging::BitmapGraphic* bmp = panel.Picture().bitmap();
    if (bmp && bmp->reduced()) {
        // The full pixels could not be read before: the panel's own save tries again and says why.
        return succeeded(panel.SaveImageFile(info, path, choice.Kind, choice.Depth, choice.Width, choice.Height),
                         error);
    }
    // A copy that the worker alone touches: icons and metafiles as the panel shows them.
    std::unique_ptr<imaging::Graphic> copy = panel.RenderedCopy();
    if (!copy)
        copy = shown->clone();
    copy->onChanged = nullptr;
    // Read now, after the dialogs: what the options dialog accepted is used by this conversion.
    const imaging::TWriteOptions options = panel.WriteOptions();
    bool ok = true;
    saving_ = true;
    runOffThread(host_.window, QFileInfo(path).fileName(), [&] {
        // Nothing may leave the worker's thread: an allocation that fails is a failed save.
        try {
            ok = succeeded(imaging::SaveGraphic(*copy, info, path, choice.Kind, choice.Depth, choice.Width,
                                                choice.Height, options),
                           error);
        } catch (...) {
            error = QStringLiteral("Not enough memory for the picture");
            ok = false;
        }
    });
    saving_ = false;
    return ok;
}

} // namespace app
