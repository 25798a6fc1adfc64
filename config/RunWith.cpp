#include "config/RunWith.h"

#include "browser/Filters.h"
#include "platform/DirReader.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace config {

TProgramEntry SplitProgramEntry(const QString& record)
{
    const browser::FilterRecord r = browser::SplitFilterRecord(record);
    return {r.name, r.mask};
}

QString FormatProgramEntry(const QString& name, const QString& command)
{
    return browser::FormatFilterRecord(name, command);
}

QString ProgramMenuCaption(const QString& name) { return name.section(QLatin1Char('|'), 0, 0); }

QString RunProgramOn(const QString& command, const QString& file)
{
    // Not QProcess: it hands arguments over as UTF-8 text, which turns a file name that is no
    // UTF-8 into a name that does not exist. exec gets the names' own bytes instead.
    // A bare name is looked up in PATH here: between fork and exec only the plainest calls are safe.
    const QString path = command.contains(u'/') ? command : QStandardPaths::findExecutable(command);
    QByteArray program = platform::EncodeFileName(path);
    QByteArray argument = platform::EncodeFileName(file);
    if (program.isEmpty())
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    char* argv[] = {program.data(), argument.data(), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The program runs in a grandchild, so that it is nobody's zombie when it ends; exec's
    // failure comes back through the pipe, which a successful exec closes empty.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t runner = ::fork();
        if (runner > 0)
            ::_exit(0);
        if (runner == 0) {
            if (const int null = ::open("/dev/null", O_RDONLY); null >= 0)
                ::dup2(null, STDIN_FILENO);
            ::execv(argv[0], argv);
        }
        const int err = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    int err = child < 0 ? errno : 0;
    if (child > 0) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        int reported = 0;
        ssize_t got;
        while ((got = ::read(report[0], &reported, sizeof reported)) < 0 && errno == EINTR) {
        }
        if (got == ssize_t(sizeof reported))
            err = reported;
    }
    ::close(report[0]);
    return err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
}

QString RunWithProgram(const QStringList& programs, int index, const QString& file)
{
    if (file.isEmpty() || index < 0 || index >= programs.size())
        return {};
    return RunProgramOn(SplitProgramEntry(programs.at(index)).command, file);
}

bool OpenWithAssociatedProgram(const QString& file)
{
    // The URL carries the name's own bytes, also those that are no UTF-8.
    return !file.isEmpty() &&
           QDesktopServices::openUrl(QUrl::fromEncoded(
               "file://" + platform::EncodeFileName(QFileInfo(file).absoluteFilePath()).toPercentEncoding("/")));
}

} // namespace config
