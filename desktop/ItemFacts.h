#pragma once
// What the properties dialog and the file context menu know of a file: its facts from the file
// system and the MIME database, the picture's facts and EXIF fields as rows of text, a change of
// its permissions, and the desktop's applications that open its type (freedesktop desktop
// entries), started with an argument list, never through a shell.
#include "codec/ExifFields.h"
#include "imaging/Crde96.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace desktop {

struct TItemFacts {
    QString path; // absolute
    QString name;
    QString folder;
    QString mimeName;    // "image/jpeg"
    QString mimeComment; // "JPEG image"
    bool isDir = false;
    qint64 size = 0;
    QDateTime modified, accessed, changed;
    QString owner, group;
    unsigned uid = 0, gid = 0;
    unsigned mode = 0;        // permission bits, with set-id and sticky
    bool ownedByUser = false; // the user may change the permissions
};

// False with error set when the file cannot be examined (it is gone, or the folder is closed).
bool ReadItemFacts(const QString& path, TItemFacts& facts, QString* error = nullptr);

// "1.5 MiB (1,572,864 bytes)"; below 1 KiB only the bytes.
QString SizeText(qint64 bytes);
// The nine permission bits as "rwxr-x---", with s, S, t, T where set-id or sticky bits stand.
QString PermissionText(unsigned mode);
// Sets the file's permission bits; an empty text on success, else why not.
QString SetPermissions(const QString& path, unsigned mode);

struct TFactRow {
    QString label;
    QString value;
};
// The probe's facts: dimensions, depth, colours, format and description, pages or frames.
QList<TFactRow> ImageFactRows(const imaging::TImageInfo& info);
// The fields present, in the order a photographer reads them.
QList<TFactRow> ExifRows(const codec::ExifFields& exif);
// "1/250 s", "2.5 s"; "f/2.8"; degrees as "48.858222° N, 2.294500° E".
QString ExposureText(const codec::ExifRational& seconds);
QString ApertureText(const codec::ExifRational& fNumber);
QString GpsText(double latitude, double longitude);
QString OrientationText(int orientation);

// A desktop entry of an application.
struct TDesktopApp {
    QString id; // "org.gnome.eog.desktop"; a subfolder's name joins with "-"
    QString name;
    QString exec; // the Exec value, its string escapes undone
    QString icon;
    QString file; // the .desktop file
};

// $XDG_DATA_HOME (default ~/.local/share) then $XDG_DATA_DIRS (default /usr/local/share,
// /usr/share).
QStringList XdgDataDirs();
// The applications whose entries list mime (or one of its aliases) in MimeType, each id once
// (the first folder wins, as the desktop's own lookup does), by name. Hidden entries, others than
// applications and those whose TryExec is missing are left out.
QList<TDesktopApp> ApplicationsForMime(const QString& mime, const QStringList& dataDirs = XdgDataDirs());
// The argument list of an Exec value for file: quoting undone, %f %F the path, %u %U its URL,
// %i %c %k as the entry says, the file appended when no field code takes it. False when the
// value's quoting is broken or it names no program.
bool ExpandExec(const TDesktopApp& app, const QString& file, QStringList& argv);
// Starts the application on file, detached; an empty text on success, else why not.
QString StartApplication(const TDesktopApp& app, const QString& file);

} // namespace desktop
