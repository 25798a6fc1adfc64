#include "desktop/Associations.h"
#include "desktop/Dde.h"
#include "platform/MimeApps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace desktop {

namespace {

QString ClassPath(const QString& classKey, const char* below = nullptr)
{
    QString path = QString::fromLatin1(platform::kClassesRoot) + u'\\' + classKey;
    if (below)
        path += u'\\' + QString::fromLatin1(below);
    return path;
}

// Opens (making it) and writes the default value; a value that will not go raises.
bool WriteDefault(platform::Registry& reg, const QString& key, const QString& value)
{
    if (!reg.openKey(key, true))
        return false;
    if (!reg.writeValue(key, {}, value))
        throw ERegistryError("Failed to set data for ''");
    return true;
}

// One argument of an Exec line: quoted, with the characters that quoting leaves special escaped,
// then the string value's own escape of the backslash and the field codes' of the percent sign.
QString ExecArgument(const QString& arg)
{
    QString quoted;
    for (QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QLatin1String("\\\\"));
    quoted.replace(u'%', QLatin1String("%%"));
    return u'"' + quoted + u'"';
}

bool AnyRegistered(platform::Registry& reg, const QString& exe)
{
    for (bool on : ReadAssociations(reg, exe))
        if (on)
            return true;
    return false;
}

bool WriteFileIfChanged(const QString& path, const QByteArray& text)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == text)
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit();
}

// The desktop's word for "associations changed": the folder's MIME cache made anew, so that
// "Open With" lists follow. A cache that only we made goes again once it lists nothing.
void UpdateMimeCache(platform::Registry& reg, const QString& folder)
{
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (updater.isEmpty() || !QFileInfo::exists(folder))
        return;
    const QString cache = folder + QStringLiteral("/mimeinfo.cache");
    const QString key = QString::fromLatin1(platform::kCurrentUser) + QStringLiteral("\\Software\\Zorvex");
    const QString made = QStringLiteral("MimeCacheMade");
    const bool existed = QFileInfo::exists(cache);
    QProcess::execute(updater, {folder});
    if (!existed && QFileInfo::exists(cache) && reg.openKey(key, true))
        reg.writeValue(key, made, QStringLiteral("1"));
    QFile f(cache);
    if (reg.readValue(key, made) && f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "[MIME Cache]") {
        f.close();
        if (f.remove())
            reg.deleteValue(key, made);
    }
}

} // namespace

QString OpenCommand(const QString& exe) { return exe + QStringLiteral(" \"%1\""); }

QString IconLocation(const QString& exe, int iconIndex) { return exe + u',' + QString::number(iconIndex); }

bool IsFileTypeRegistered(platform::Registry& reg, const QString& classKey, const QString& openCommand)
{
    return reg.readValue(ClassPath(classKey, "Shell\\Open\\Command")) == openCommand;
}

bool RegisterFileType(platform::Registry& reg, const QString& extension, const QString& classKey,
                      const QString& description, const QString& iconLocation, const QString& openCommand,
                      const QString& ddeCommand, const QString& ddeApplication, const QString& ddeTopic)
{
    return WriteDefault(reg, ClassPath(classKey), description) &&
           WriteDefault(reg, ClassPath(classKey, "DefaultIcon"), iconLocation) &&
           reg.openKey(ClassPath(classKey, "Shell"), true) && reg.openKey(ClassPath(classKey, "Shell\\Open"), true) &&
           WriteDefault(reg, ClassPath(classKey, "Shell\\Open\\Command"), openCommand) &&
           WriteDefault(reg, ClassPath(classKey, "Shell\\Open\\DDEExec"), ddeCommand) &&
           WriteDefault(reg, ClassPath(classKey, "Shell\\Open\\DDEExec\\Application"), ddeApplication) &&
           WriteDefault(reg, ClassPath(classKey, "Shell\\Open\\DDEExec\\Topic"), ddeTopic) &&
           (SetExtensionClass(reg, extension, classKey), true);
}

bool SetExtensionClass(platform::Registry& reg, const QString& extension, const QString& classKey)
{
    return WriteDefault(reg, QString::fromLatin1(platform::kClassesRoot) + u'\\' + extension, classKey);
}

bool UnregisterFileType(platform::Registry& reg, const QString& classKey, const QString& openCommand)
{
    const QString command = ClassPath(classKey, "Shell\\Open\\Command");
    if (!reg.openKey(ClassPath(classKey), false) || !reg.openKey(command, false))
        return false;
    if (reg.readValue(command) != openCommand)
        return true; // another program's
    const auto clear = [&](const QString& key) {
        if (!reg.writeValue(key, {}, {}))
            throw ERegistryError("Failed to set data for ''");
    };
    clear(command);
    for (const char* below : {"DefaultIcon", "Shell\\Open\\DDEExec"})
        if (reg.openKey(ClassPath(classKey, below), false))
            clear(ClassPath(classKey, below));
    for (const char* below : {"Shell\\Open\\DDEExec\\Application", "Shell\\Open\\DDEExec\\Topic"})
        if (reg.openKey(ClassPath(classKey, below), true))
            clear(ClassPath(classKey, below));
    return true;
}

QStringList AssocMimeTypes(const TAssocType& type)
{
    QStringList extensions{QString::fromLatin1(type.extension)};
    for (const char* extra : type.extraExtensions)
        if (extra)
            extensions << QString::fromLatin1(extra);
    const QMimeDatabase db;
    QStringList types;
    for (const QString& ext : extensions) {
        const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
        if (mime.isValid() && !mime.isDefault() && !types.contains(mime.name()))
            types << mime.name();
    }
    return types;
}

std::array<bool, kAssocTypeCount> ReadAssociations(platform::Registry& reg, const QString& exe)
{
    std::array<bool, kAssocTypeCount> state{};
    for (int i = 0; i < kAssocTypeCount; ++i)
        state[size_t(i)] =
            IsFileTypeRegistered(reg, QString::fromLatin1(kAssocTypes[size_t(i)].classKey), OpenCommand(exe));
    return state;
}

TDesktopFiles TDesktopFiles::ForUser()
{
    TDesktopFiles files;
    files.mimeApps = platform::UserMimeAppsFile();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        files.desktopEntry = data + QStringLiteral("/applications/") + QString::fromLatin1(platform::kDesktopId);
    return files;
}

QString DesktopEntryText(const QString& programFolder)
{
    QStringList mimes;
    for (const TAssocType& type : kAssocTypes)
        mimes << AssocMimeTypes(type);
    const QString exec = ExecArgument(QDir(programFolder).filePath(QStringLiteral("zorvex-open")));
    return QStringLiteral(
               "[Desktop Entry]\nType=Application\nName=Zorvex\nGenericName=Image Viewer\n"
               "Comment=View, browse and convert pictures\nExec=%1 %f\nIcon=zorvex\n"
               "Terminal=false\nNoDisplay=true\nCategories=Graphics;2DGraphics;RasterGraphics;Viewer;\nMimeType=%2;\n")
        .arg(exec, mimes.join(u';'));
}

bool ApplyAssociations(platform::Registry& reg, const QString& exe, const std::array<bool, kAssocTypeCount>& initial,
                       const std::array<bool, kAssocTypeCount>& checked, const TDesktopFiles& desktop)
{
    const QString programFolder = QFileInfo(exe).absolutePath();
    // A path with a line break cannot stand in a desktop entry: such a copy stays registry-only.
    const bool entryPossible =
        !desktop.desktopEntry.isEmpty() && !programFolder.contains(u'\n') && !programFolder.contains(u'\r');
    bool handled = false;
    for (size_t i = 0; i < kAssocTypes.size(); ++i) {
        if (checked[i] == initial[i])
            continue;
        handled = true;
        const TAssocType& t = kAssocTypes[i];
        const QString classKey = QString::fromLatin1(t.classKey);
        if (checked[i]) {
            const bool all =
                RegisterFileType(reg, QString::fromLatin1(t.extension), classKey, QString::fromLatin1(t.description),
                                 IconLocation(exe, t.iconIndex), OpenCommand(exe), QString::fromLatin1(kDdeCommand),
                                 QString::fromLatin1(kDdeName), QString::fromLatin1(kDdeName));
            for (const char* extra : t.extraExtensions)
                if (extra)
                    SetExtensionClass(reg, QString::fromLatin1(extra), classKey);
            if (!all || !entryPossible)
                continue;
            if (!WriteFileIfChanged(desktop.desktopEntry, DesktopEntryText(programFolder).toUtf8()))
                continue;
            for (const QString& mime : AssocMimeTypes(t))
                platform::TakeMimeDefault(desktop.mimeApps, reg, mime);
        } else {
            UnregisterFileType(reg, classKey, OpenCommand(exe));
            for (const QString& mime : AssocMimeTypes(t))
                platform::ReleaseMimeDefault(desktop.mimeApps, reg, mime);
        }
    }
    // Our entry goes with the last type that was ours, when it is still the one we wrote.
    if (handled && entryPossible && !AnyRegistered(reg, exe)) {
        QFile entry(desktop.desktopEntry);
        if (entry.open(QIODevice::ReadOnly) && entry.readAll() == DesktopEntryText(programFolder).toUtf8()) {
            entry.close();
            entry.remove();
        }
    }
    if (handled && entryPossible)
        UpdateMimeCache(reg, QFileInfo(desktop.desktopEntry).path());
    return handled;
}

} // namespace desktop
