// Zorvex: start-up steps, the main window, the event loop, shutdown.
#include "app/Main.h"
#include "config/MessageTable.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Start-up steps that no window depends on, in their order: the settings location, then
    // the default message texts (and with them the dialogs' captions).
    const platform::TSettingsLocation location = platform::TSettingsLocation::Resolve();
    config::LoadDefaultMessages();
    QApplication::setApplicationName(QStringLiteral("Zorvex"));

    int result = 0;
    {
        app::TMainForm form(location, QApplication::arguments());
        if (!form.QuietExit)
            form.show();
        platform::HandleTerminationSignals([&form] {
            form.close();
            QApplication::quit(); // also when the window was never shown
        });
        result = QApplication::exec();
    } // FormDestroy writes the settings here, while the application still runs dialogs
    return result;
}
