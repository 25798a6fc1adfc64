#include "platform/ProgramFolder.h"

#include "platform/ProfileFile.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString IncludeTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString ProgramFolder()
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    QString folder = exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QString();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    return IncludeTrailingSlash(folder);
}

QString WindowsFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return IncludeTrailingSlash(config) + QStringLiteral("zorvex/");
}

TSettingsLocation TSettingsLocation::Resolve(const QString& programFolder, const QString& windowsFolder)
{
    TSettingsLocation loc;
    loc.ProgramFolder = IncludeTrailingSlash(programFolder);
    loc.SettingsFolder = loc.ProgramFolder;
    const ProfileFile cfg(loc.ProgramFolder + QStringLiteral("Zorvex.cfg"));
    if (ReadFlag(cfg, Setting::WinDirIni) && !windowsFolder.isEmpty())
        loc.SettingsFolder = IncludeTrailingSlash(windowsFolder);
    return loc;
}

} // namespace platform
