#pragma once
// Where Zorvex keeps its settings: the program folder (portable, a build tree) or, when
// "WinDirIni" in the program folder's Zorvex.cfg says so, the user's configuration folder.
#include <QString>

namespace platform {

// The folder of the running executable, ending in "/".
QString ProgramFolder();
// $XDG_CONFIG_HOME/zorvex/ (default ~/.config/zorvex/), ending in "/"; empty when there is no
// home to put it in. It is created when first written.
QString WindowsFolder();

struct TSettingsLocation {
    QString ProgramFolder;  // ends in "/"
    QString SettingsFolder; // ends in "/"

    // Built anew on each use.
    QString SettingsFileName() const { return SettingsFolder + QStringLiteral("Zorvex.ini"); }

    // Reads "WinDirIni" of "Common" in programFolder's Zorvex.cfg; the settings folder is
    // windowsFolder when it is set and windowsFolder is known, else programFolder.
    static TSettingsLocation Resolve(const QString& programFolder, const QString& windowsFolder);
    static TSettingsLocation Resolve() { return Resolve(platform::ProgramFolder(), WindowsFolder()); }
};

QString IncludeTrailingSlash(const QString& folder);

} // namespace platform
