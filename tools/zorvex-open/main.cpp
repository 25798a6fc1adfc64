// zorvex-open FILE: what a file manager runs to open a picture in Zorvex. The running instance
// gets Open("FILE") through its open service; when none answers, a new zorvex starts with FILE.
#include "desktop/Dde.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <spawn.h>

#include <cstdio>

extern char** environ;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The name's own bytes, not QCoreApplication::arguments(): a name that is no UTF-8 must reach
    // the window as it is on disk.
    const QStringList args = platform::ProgramArguments(argc, argv);
    if (args.size() != 2 || args.at(1).isEmpty()) {
        std::fprintf(stderr, "usage: zorvex-open FILE\n");
        return 2;
    }
    const QString& given = args.at(1);
    const QString file = QDir::cleanPath(given.startsWith(u'/') ? given : platform::CurrentDirectory() + u'/' + given);
    // A quote or a line break cannot travel inside Open("..."): such a name goes to a new
    // instance on its command line instead of arriving cut short.
    const bool sendable = !file.contains(u'"') && !file.contains(u'\r') && !file.contains(u'\n');
    if (sendable) {
        const QString socket = platform::OpenSocketPath(QString::fromLatin1(desktop::kDdeName));
        const QByteArray command =
            QByteArrayLiteral("Open(\"") + platform::EncodeFileName(file) + QByteArrayLiteral("\")");
        if (!socket.isEmpty() && platform::SendOpenRequest(socket, QByteArray(desktop::kDdeName), desktop::kDdeName,
                                                           command) == platform::OpenReply::Done)
            return 0;
    }
    // Started with the name's bytes (QProcess would re-encode it); the new window outlives us.
    const QByteArray zorvex = QFile::encodeName(QCoreApplication::applicationDirPath()) + "/zorvex";
    const QByteArray name = platform::EncodeFileName(file);
    char* const childArgs[] = {const_cast<char*>(zorvex.constData()), const_cast<char*>(name.constData()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, zorvex.constData(), nullptr, nullptr, childArgs, environ) != 0) {
        std::fprintf(stderr, "zorvex-open: cannot start %s\n", zorvex.constData());
        return 1;
    }
    return 0;
}
