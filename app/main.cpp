// Zorvex: start-up steps, the main window, the event loop, shutdown.
#include "app/Launch.h"
#include "app/LaunchTrace.h"
#include "app/Main.h"
#include "app/OpenService.h"
#include "config/MessageDialogs.h"
#include "config/MessageTable.h"
#include "desktop/Dde.h"
#include "imaging/Crde96.h"
#include "platform/FileNames.h"
#include "platform/ProgramFolder.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QImageReader>
#ifdef ZORVEX_HAVE_DBUS
#include <QDBusConnection>
#endif

#include <fontconfig/fontconfig.h>

#include <malloc.h>

#include <thread>

int main(int argc, char* argv[])
{
    // Pictures are large, short-lived blocks: keep freed ones in the heap instead of handing
    // them back to the kernel, so the next picture reuses pages that are already mapped rather
    // than faulting in a fresh, zeroed mapping (a third of a full decode's time otherwise).
    app::TraceLaunch("main");
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    // The font configuration and its caches load while the libraries start and the display is
    // opened, instead of when the first control measures its text; fontconfig keeps one
    // configuration for the process and the window's fonts come from it.
    std::thread fonts([] { FcInit(); });
    // The command line's picture decodes while the application starts and the window is built.
    app::TEarlyDecode early(argc, argv);
    QApplication application(argc, argv);
#ifdef ZORVEX_HAVE_DBUS
    // The session bus, which the accessibility bridge joins when the first list is made (and
    // Show in Folder uses later), is reached on a worker while the window is built: connecting
    // takes round trips with the bus daemon. Qt's bus connections are thread-safe and shared.
    std::thread sessionBus([] { (void)QDBusConnection::sessionBus().isConnected(); });
#endif
    // Qt's image plugins are loaded (every one installed) the first time a picture file is read
    // without a named format: the menu bar's own extension icon does that while the window is
    // built. They load here on a worker instead, beside the window's construction.
    std::thread imagePlugins([] { (void)QImageReader::supportedImageFormats(); });
    app::TraceLaunch("application (display, platform plugin)");
    // Qt's own options are gone from argv now; the rest keep their bytes (a file name that is no
    // UTF-8 would come back from arguments() as U+FFFD and could not be opened).
    const QStringList arguments = platform::ProgramArguments(argc, argv);
    // Start-up steps that no window depends on, in their order: the settings location, the
    // open service, then the default message texts (and with them the dialogs' captions).
    const platform::TSettingsLocation location = platform::TSettingsLocation::Resolve();
    // The early decode goes to the window when its request is the one the window will make.
    app::TLaunchStart launch;
    launch.decode = early.Finish(app::LaunchDecodeRequest(location, arguments));
    launch.listAfterFirstPaint = true;
    app::TMainForm* window = nullptr; // open requests before the window exists find none
    desktop::TDdeService openService;
    openService.Start(QString::fromLocal8Bit(argv[0]),
                      [&window](const QStringList& lines) { app::DeliverOpenRequest(window, lines); });
    config::LoadDefaultMessages();
    QApplication::setApplicationName(QStringLiteral("Zorvex"));
    app::TraceLaunch("settings location, open service, messages");

    // Signals are answered from the start: a file named on the command line is read while the
    // window is being created, and gs and its files must go at once, even while a render holds
    // up the event loop. The window is closed from the event loop, so it exists by then.
    bool ended = false; // before the main event loop: a dialog's loop answered the signal
    platform::AddTerminationCleanup(imaging::EndExternalRenders);
    platform::HandleTerminationSignals([&window, &ended] {
        ended = true;
        if (window)
            window->close();
        QApplication::quit(); // also when the window was never shown
    });
    int result = 0;
    {
        app::TMainForm form(location, arguments, nullptr, std::move(launch));
        window = &form;
        app::TraceLaunch("window created");
#ifdef ZORVEX_HAVE_DBUS
        sessionBus.join();
#endif
        if (!form.quietExit()) {
            if (app::LaunchTraceOn())
                if (QWidget* panel = form.findChild<QWidget*>(QStringLiteral("ImgPanel")))
                    app::AfterFirstPaint(panel, [] { app::TraceLaunch("first paint done"); });
            form.show();
            // The new window takes the keyboard, as a window manager gives it; on a bare X
            // server the menu shortcuts did not act until the user clicked into the window.
            form.activateWindow();
            app::TraceLaunch("window shown");
        }
        if (!ended)
            result = QApplication::exec();
        window = nullptr;
    } // FormDestroy writes the settings here, while the application still runs dialogs
    fonts.join();
    imagePlugins.join();
    openService.Stop();
    // A decode ahead may still be rendering an EPS on a worker thread, which the application
    // waits for as it goes: nothing is wanted from it any more.
    imaging::EndExternalRenders();
    return result;
}
