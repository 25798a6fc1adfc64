// zorvex-open FILE: what a file manager runs to open a picture in Zorvex. The running instance
// gets Open("FILE") through its open service; when none answers, a new zorvex starts with FILE.
#include "desktop/Dde.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || args.at(1).isEmpty()) {
        std::fprintf(stderr, "usage: zorvex-open FILE\n");
        return 2;
    }
    const QString file = QFileInfo(args.at(1)).absoluteFilePath();
    // A quote or a line break cannot travel inside Open("..."): such a name goes to a new
    // instance on its command line instead of arriving cut short.
    const bool sendable = !file.contains(u'"') && !file.contains(u'\r') && !file.contains(u'\n');
    if (sendable) {
        const QString socket = platform::OpenSocketPath(QString::fromLatin1(desktop::kDdeName));
        const QByteArray command = QByteArrayLiteral("Open(\"") + file.toUtf8() + QByteArrayLiteral("\")");
        if (!socket.isEmpty() && platform::SendOpenRequest(socket, QByteArray(desktop::kDdeName), desktop::kDdeName,
                                                           command) == platform::OpenReply::Done)
            return 0;
    }
    const QString zorvex = QCoreApplication::applicationDirPath() + QStringLiteral("/zorvex");
    if (!QProcess::startDetached(zorvex, {file})) {
        std::fprintf(stderr, "zorvex-open: cannot start %s\n", qPrintable(zorvex));
        return 1;
    }
    return 0;
}
