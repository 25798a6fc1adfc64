#include "platform/MimeApps.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {

namespace {

const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");

// What the takes made: per type below it, and the file and sections that no type owns alone.
QString MemoryRoot() { return QString::fromLatin1(kCurrentUser) + QStringLiteral("\\Software\\Zorvex\\MimeApps"); }
QString MemoryKey(const QString& mime) { return MemoryRoot() + u'\\' + mime; }

QStringList Entries(const QString& list) { return list.split(u';', Qt::SkipEmptyParts); }

// The list with id first and nowhere else.
QString WithFirst(const QString& id, const QString& list)
{
    QStringList entries = Entries(list);
    entries.removeAll(id);
    entries.prepend(id);
    return entries.join(u';') + u';';
}

// Whether an appended section follows the file's text directly (else a blank line goes first).
bool EndsInBlank(const QString& path)
{
    QFile f(path);
    const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return text.isEmpty() || text.endsWith("\n\n") || text.endsWith("\n\r\n");
}

// Takes back the blank line that appending a section put before it.
bool DropFinalBlank(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = f.readAll();
    f.close();
    const int cut = text.endsWith("\r\n\r\n") ? 2 : text.endsWith("\n\n") ? 1 : 0;
    if (cut == 0)
        return true;
    text.chop(cut);
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
}

// Records the state of one list before the take: "had" and the old value; and whether the
// take makes the section.
bool Remember(Registry& reg, const QString& key, const ProfileFile& file, const QString& section, const QString& mime,
              const QString& tag)
{
    const bool had = file.hasKey(section, mime);
    return reg.writeValue(key, tag + QStringLiteral("Had"), had ? QStringLiteral("1") : QStringLiteral("0")) &&
           reg.writeValue(key, tag, file.readString(section, mime)) &&
           (file.hasSection(section) ||
            reg.writeValue(MemoryRoot(), section,
                           EndsInBlank(file.path()) ? QStringLiteral("made") : QStringLiteral("made+blank")));
}

// The default goes back only while ours is still first; from the added list our entry goes in
// any case, and the old value returns exactly when nothing else changed.
bool Restore(Registry& reg, const QString& key, ProfileFile& file, const QString& section, const QString& mime,
             const QString& tag, const QString& id, bool onlyWhenFirst)
{
    if (!file.hasKey(section, mime))
        return true;
    QStringList entries = Entries(file.readString(section, mime));
    if (!entries.contains(id) || (onlyWhenFirst && entries.first() != id))
        return true; // the user chose another program meanwhile
    entries.removeAll(id);
    const QString old = reg.readValue(key, tag).value_or(QString());
    const bool had = reg.readValue(key, tag + QStringLiteral("Had")) == QStringLiteral("1");
    bool ok = true;
    if (onlyWhenFirst || entries == Entries(old))
        ok = had ? file.writeString(section, mime, old) : file.eraseKey(section, mime);
    else
        ok = entries.isEmpty() ? file.eraseKey(section, mime)
                               : file.writeString(section, mime, entries.join(u';') + u';');
    const std::optional<QString> made = reg.readValue(MemoryRoot(), section);
    if (ok && made && file.keys(section).isEmpty())
        ok = file.eraseSection(section) && (*made != QStringLiteral("made+blank") || DropFinalBlank(file.path())) &&
             reg.deleteValue(MemoryRoot(), section);
    return ok;
}

} // namespace

QString UserMimeAppsFile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/mimeapps.list");
}

bool TakeMimeDefault(const QString& mimeAppsFile, Registry& registry, const QString& mime, const QString& desktopId)
{
    if (mimeAppsFile.isEmpty() || mime.isEmpty())
        return false;
    ProfileFile file(mimeAppsFile);
    const QString key = MemoryKey(mime);
    if (!registry.keyExists(key)) {
        const bool fileExisted = QFileInfo::exists(mimeAppsFile);
        if (!registry.openKey(key, true) ||
            (!fileExisted && !registry.writeValue(MemoryRoot(), QStringLiteral("file"), QStringLiteral("made"))) ||
            !Remember(registry, key, file, kDefaults, mime, QStringLiteral("Default")) ||
            !Remember(registry, key, file, kAdded, mime, QStringLiteral("Added")))
            return false;
    }
    if (!QDir().mkpath(QFileInfo(mimeAppsFile).absolutePath()))
        return false;
    return file.writeString(kDefaults, mime, WithFirst(desktopId, file.readString(kDefaults, mime))) &&
           file.writeString(kAdded, mime, WithFirst(desktopId, file.readString(kAdded, mime)));
}

bool ReleaseMimeDefault(const QString& mimeAppsFile, Registry& registry, const QString& mime, const QString& desktopId)
{
    const QString key = MemoryKey(mime);
    if (mimeAppsFile.isEmpty() || !registry.keyExists(key))
        return true; // never taken: nothing of ours to remove
    ProfileFile file(mimeAppsFile);
    if (QFileInfo::exists(mimeAppsFile) &&
        (!Restore(registry, key, file, kDefaults, mime, QStringLiteral("Default"), desktopId, true) ||
         !Restore(registry, key, file, kAdded, mime, QStringLiteral("Added"), desktopId, false)))
        return false;
    if (registry.readValue(MemoryRoot(), QStringLiteral("file")) && file.sections().isEmpty()) {
        QFile f(mimeAppsFile);
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed().isEmpty()) {
            f.close();
            if (!f.remove() || !registry.deleteValue(MemoryRoot(), QStringLiteral("file")))
                return false;
        }
    }
    return registry.deleteKey(key);
}

} // namespace platform
