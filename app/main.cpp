// Zorvex: start-up steps, the main window, the event loop, shutdown.
#include "app/Main.h"
#include "app/OpenService.h"
#include "config/MessageTable.h"
#include "desktop/Dde.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Pictures are large, short-lived blocks: keep freed ones in the heap instead of handing
    // them back to the kernel, so the next picture reuses pages that are already mapped rather
    // than faulting in a fresh, zeroed mapping (a third of a full decode's time otherwise).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QApplication application(argc, argv);
    // Start-up steps that no window depends on, in their order: the settings location, the
    // open service, then the default message texts (and with them the dialogs' captions).
    const platform::TSettingsLocation location = platform::TSettingsLocation::Resolve();
    app::TMainForm* mainForm = nullptr; // requests before the window exists find none
    desktop::TDdeService openService;
    openService.Start(QString::fromLocal8Bit(argv[0]),
                      [&mainForm](const QStringList& lines) { app::DeliverOpenRequest(mainForm, lines); });
    config::LoadDefaultMessages();
    QApplication::setApplicationName(QStringLiteral("Zorvex"));

    int result = 0;
    {
        app::TMainForm form(location, QApplication::arguments());
        mainForm = &form;
        if (!form.QuietExit) {
            form.show();
            // The new window takes the keyboard, as a window manager gives it; on a bare X
            // server the menu shortcuts did not act until the user clicked into the window.
            form.activateWindow();
        }
        platform::HandleTerminationSignals([&form] {
            form.close();
            QApplication::quit(); // also when the window was never shown
        });
        result = QApplication::exec();
        mainForm = nullptr;
    } // FormDestroy writes the settings here, while the application still runs dialogs
    openService.Stop();
    return result;
}
