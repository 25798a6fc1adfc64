#pragma once
// "C&onvert to..." and "Co&nvert to...": the conversion dialog, the save dialog and the save of
// the shown picture into a new file. The save runs on a worker thread on a copy of what the
// panel shows, so that the window keeps painting and nothing it does meanwhile reaches the copy.
#include "convert/ConvertSizes.h"
#include "platform/Settings.h"

#include <QObject>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

namespace imaging {
class TCrImagePanel;
class TFullPixelReads;
struct TImageFileInfo;
}

namespace app {

class TMenuSet;

// What the save dialog is opened with.
struct TSaveRequest {
    QString SuggestedName; // the shown file's name, with the target format's extension
    QString Filter;        // one entry, "JPEG images (*.jpg)"
    QString DefaultExt;    // "jpg"
};
// The request for the shown file and a target format.
TSaveRequest SaveRequestFor(const QString& shownFile, imaging::ImageKind kind);
// The platform's save dialog for request: one filter, the default extension, asks before
// overwriting, no starting folder of its own.
QFileDialog* MakeSaveDialog(QWidget* parent, const TSaveRequest& request);

// A save longer than this shows a busy progress dialog.
inline constexpr int kSaveProgressDelayMs = 500;

class TConvertCommands : public QObject {
    Q_OBJECT
public:
    struct Host {
        imaging::TCrImagePanel* panel = nullptr;
        std::function<const imaging::TImageFileInfo&()> fileInfo;
        std::function<int(platform::Setting)> value;
        std::function<void(platform::Setting, int)> store;
        // The chosen file or "" for Cancel; the platform's save dialog unless a test says.
        std::function<QString(const TSaveRequest&)> chooseFile;
        QWidget* window = nullptr; // parent of the dialogs
        // "Options..." of the conversion dialog: the options dialog at its conversion page.
        std::function<void()> showOptions;
        // Reads a reduced picture's full pixels before the dialog; without it the save reads them.
        imaging::TFullPixelReads* fullPixels = nullptr;
    };

    explicit TConvertCommands(Host host, QObject* parent = nullptr);

    // Connects "C&onvert to..." and "Co&nvert to...".
    void attach(const TMenuSet& menus);

    void ConvertCurrentImage();
    // True while a save runs (the window keeps serving paint and timers meanwhile).
    bool Saving() const { return saving_; }
    // True while the command waits for the full pixels (the window answers input meanwhile).
    bool Waiting() const { return waiting_; }

signals:
    // A save ended: ok false when it failed and the error box was shown.
    void Saved(const QString& path, bool ok);

private:
    // The save of step 6; false and the reason when it failed. A picture with nothing to save
    // passes as success.
    bool save(const imaging::TImageFileInfo& info, const QString& path, const convert::TConvertChoice& choice,
              QString& error);

    void convertShown(); // the dialogs and the save, for the picture shown now

    Host host_;
    bool saving_ = false;
    bool waiting_ = false;
};

} // namespace app
