#include "platform/ShowInFolder.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#if ZORVEX_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace platform {

namespace {

bool showOverDBus(const QString& path)
{
#if ZORVEX_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // Asking an absent name would start nothing and wait for the call's time-out.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace

bool ShowInFileManager(const QString& path)
{
    const QFileInfo fi(path);
    if (showOverDBus(fi.absoluteFilePath()))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absolutePath()));
}

} // namespace platform
