#include "desktop/ItemFacts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop {

namespace {

QDateTime fromTimespec(const timespec& t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

QString fromLocal(const std::string& s)
{
    // EXIF text is ASCII by the standard; what is not comes through as Latin-1, never lost.
    return QString::fromLatin1(s.data(), qsizetype(s.size())).trimmed();
}

QString number(double v, int decimals)
{
    QString s = QString::number(v, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// "YYYY:MM:DD HH:MM:SS" as the locale writes a date and time; the raw text when it is not that.
QString dateText(const std::string& raw)
{
    const QString text = fromLocal(raw);
    const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return when.isValid() ? QLocale().toString(when, QLocale::ShortFormat) : text;
}

// The desktop entry's [Desktop Entry] group: key=value, localised keys left out.
QHash<QString, QString> readEntry(const QString& file)
{
    QHash<QString, QString> keys;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(QLatin1Char('[')) || keys.contains(key))
            continue;
        keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

// The string escapes of a desktop entry value: \s \n \t \r \\.
QString unescapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != QLatin1Char('\\') || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar c = v[++i];
        out += c == QLatin1Char('s')   ? QChar(' ')
               : c == QLatin1Char('n') ? QChar('\n')
               : c == QLatin1Char('t') ? QChar('\t')
               : c == QLatin1Char('r') ? QChar('\r')
                                       : c;
    }
    return out;
}

// Splits an Exec value into words: double quotes group, and inside them a backslash takes the
// next character literally.
bool splitExec(const QString& exec, QStringList& words)
{
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 == exec.size())
                    return false;
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return false;
    if (inWord)
        words << word;
    return true;
}

} // namespace

bool ReadItemFacts(const QString& path, TItemFacts& facts, QString* error)
{
    const QFileInfo fi(path);
    const QByteArray native = QFile::encodeName(fi.absoluteFilePath());
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    facts = {};
    facts.path = fi.absoluteFilePath();
    facts.name = fi.fileName();
    facts.folder = QDir::toNativeSeparators(fi.absolutePath());
    facts.isDir = S_ISDIR(st.st_mode);
    facts.size = qint64(st.st_size);
    facts.modified = fromTimespec(st.st_mtim);
    facts.accessed = fromTimespec(st.st_atim);
    facts.changed = fromTimespec(st.st_ctim);
    facts.uid = st.st_uid;
    facts.gid = st.st_gid;
    facts.owner = fi.owner();
    facts.group = fi.group();
    if (facts.owner.isEmpty())
        facts.owner = QString::number(st.st_uid);
    if (facts.group.isEmpty())
        facts.group = QString::number(st.st_gid);
    facts.mode = unsigned(st.st_mode) & 07777u;
    facts.ownedByUser = st.st_uid == ::geteuid();
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(fi);
    facts.mimeName = mime.name();
    facts.mimeComment = mime.comment();
    return true;
}

QString SizeText(qint64 bytes)
{
    const QLocale locale;
    const QString exact = QLocale().toString(bytes);
    if (bytes < 1024)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(exact);
    return QStringLiteral("%1 (%2 bytes)").arg(locale.formattedDataSize(bytes, 1), exact);
}

QString PermissionText(unsigned mode)
{
    QString s(9, QLatin1Char('-'));
    const char letters[] = "rwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            s[i] = QLatin1Char(letters[i % 3]);
    auto special = [&](unsigned bit, int at, char on, char onWithoutX) {
        if (mode & bit)
            s[at] = QLatin1Char(s[at] == QLatin1Char('x') ? on : onWithoutX);
    };
    special(04000u, 2, 's', 'S');
    special(02000u, 5, 's', 'S');
    special(01000u, 8, 't', 'T');
    return s;
}

QString SetPermissions(const QString& path, unsigned mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode_t(mode & 07777u)) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}

QList<TFactRow> ImageFactRows(const imaging::TImageInfo& info)
{
    QList<TFactRow> rows;
    if (info.Width > 0 && info.Height > 0)
        rows.append({QStringLiteral("Dimensions"), QStringLiteral("%1 × %2 pixels").arg(info.Width).arg(info.Height)});
    if (info.Bits > 0) {
        QString depth = QStringLiteral("%1 bits per pixel").arg(info.Bits);
        if (info.Colors > 0)
            depth += QStringLiteral(" (%1 colours)").arg(QLocale().toString(info.Colors));
        rows.append({QStringLiteral("Depth"), depth});
    }
    if (!info.FormatName.isEmpty())
        rows.append({QStringLiteral("Format"), info.FormatName});
    if (!info.Description.isEmpty())
        rows.append({QStringLiteral("Details"), info.Description});
    if (info.PageCount > 1)
        rows.append({info.Kind == imaging::ikGif || info.Kind == imaging::ikAni ? QStringLiteral("Frames")
                                                                                : QStringLiteral("Pages"),
                     QString::number(info.PageCount)});
    return rows;
}

QString ExposureText(const codec::ExifRational& t)
{
    if (!t.present())
        return {};
    const double v = t.value();
    if (v > 0 && v < 0.5) {
        // Shutter speeds read as fractions of a second: 1/250, also when written as 10/2500.
        return QStringLiteral("1/%1 s").arg(number(1.0 / v, v < 0.1 ? 0 : 1));
    }
    return QStringLiteral("%1 s").arg(number(v, 1));
}

QString ApertureText(const codec::ExifRational& f)
{
    return f.present() ? QStringLiteral("f/%1").arg(number(f.value(), 1)) : QString();
}

QString GpsText(double latitude, double longitude)
{
    return QStringLiteral("%1° %2, %3° %4")
        .arg(std::fabs(latitude), 0, 'f', 6)
        .arg(latitude < 0 ? QLatin1Char('S') : QLatin1Char('N'))
        .arg(std::fabs(longitude), 0, 'f', 6)
        .arg(longitude < 0 ? QLatin1Char('W') : QLatin1Char('E'));
}

QString OrientationText(int orientation)
{
    static const char* const names[] = {
        "Normal",
        "Mirrored",
        "Upside down",
        "Flipped",
        "Mirrored, turned 90° left",
        "Turned 90° right",
        "Mirrored, turned 90° right",
        "Turned 90° left",
    };
    return orientation >= 1 && orientation <= 8 ? QString::fromUtf8(names[orientation - 1]) : QString();
}

QList<TFactRow> ExifRows(const codec::ExifFields& e)
{
    QList<TFactRow> rows;
    auto add = [&rows](const char* label, const QString& value) {
        if (!value.isEmpty())
            rows.append({QString::fromLatin1(label), value});
    };
    add("Camera make", fromLocal(e.make));
    add("Camera model", fromLocal(e.model));
    QString lens = fromLocal(e.lensModel);
    const QString lensMake = fromLocal(e.lensMake);
    if (!lensMake.isEmpty() && !lens.startsWith(lensMake))
        lens = lens.isEmpty() ? lensMake : lensMake + QLatin1Char(' ') + lens;
    add("Lens", lens);
    add("Exposure time", ExposureText(e.exposureTime));
    add("Aperture", ApertureText(e.fNumber));
    add("ISO", e.iso > 0 ? QString::number(e.iso) : QString());
    QString focal = e.focalLength.present() ? QStringLiteral("%1 mm").arg(number(e.focalLength.value(), 1)) : QString();
    if (e.focalLength35 > 0)
        focal += (focal.isEmpty() ? QString() : QStringLiteral(" ")) +
                 QStringLiteral("(%1 mm in 35 mm film)").arg(e.focalLength35);
    add("Focal length", focal);
    add("Date taken", e.dateTaken.empty() ? QString() : dateText(e.dateTaken));
    add("Orientation", OrientationText(e.orientation));
    if (e.hasGps) {
        QString where = GpsText(e.latitude, e.longitude);
        if (e.hasAltitude)
            where += QStringLiteral(", %1 m").arg(number(e.altitude, 1));
        add("GPS position", where);
    }
    return rows;
}

QStringList XdgDataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty() && !QDir::homePath().isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    if (!home.isEmpty())
        dirs << home;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!dirs.contains(d))
            dirs << d;
    return dirs;
}

QList<TDesktopApp> ApplicationsForMime(const QString& mime, const QStringList& dataDirs)
{
    QStringList wanted{mime};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mime);
    if (type.isValid())
        wanted << type.name() << type.aliases();
    QList<TDesktopApp> apps;
    QStringList seen;
    for (const QString& data : dataDirs) {
        const QString root = data + QStringLiteral("/applications");
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QString id = QDir(root).relativeFilePath(file);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen << id; // an earlier folder's entry of this id hides the later ones, usable or not
            const QHash<QString, QString> keys = readEntry(file);
            if (keys.value(QStringLiteral("Type")) != QLatin1String("Application") ||
                keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
                keys.value(QStringLiteral("Exec")).isEmpty())
                continue;
            const QStringList types =
                keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (std::none_of(types.begin(), types.end(),
                             [&](const QString& t) { return wanted.contains(t.trimmed()); }))
                continue;
            const QString tryExec = unescapeValue(keys.value(QStringLiteral("TryExec")));
            if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty() &&
                !(QFileInfo(tryExec).isAbsolute() && QFileInfo(tryExec).isExecutable()))
                continue;
            TDesktopApp app;
            app.id = id;
            app.name = unescapeValue(keys.value(QStringLiteral("Name"), id));
            app.exec = unescapeValue(keys.value(QStringLiteral("Exec")));
            app.icon = unescapeValue(keys.value(QStringLiteral("Icon")));
            app.file = file;
            apps.append(app);
        }
    }
    std::stable_sort(apps.begin(), apps.end(),
                     [](const TDesktopApp& a, const TDesktopApp& b) { return a.name.localeAwareCompare(b.name) < 0; });
    return apps;
}

bool ExpandExec(const TDesktopApp& app, const QString& file, QStringList& argv)
{
    QStringList words;
    if (!splitExec(app.exec, words) || words.isEmpty())
        return false;
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    argv.clear();
    bool taken = false;
    for (const QString& word : words) {
        // Codes that stand alone become whole arguments (or none); in a longer word they are
        // replaced in place, which keeps the file one argument either way.
        if (word == QLatin1String("%i")) {
            if (!app.icon.isEmpty())
                argv << QStringLiteral("--icon") << app.icon;
            continue;
        }
        QString out;
        bool dropped = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%') || i + 1 == word.size()) {
                out += word[i];
                continue;
            }
            const QChar code = word[++i];
            switch (code.toLatin1()) {
            case '%': out += QLatin1Char('%'); break;
            case 'f':
            case 'F':
                out += path;
                taken = true;
                break;
            case 'u':
            case 'U':
                out += url;
                taken = true;
                break;
            case 'c': out += app.name; break;
            case 'k': out += app.file; break;
            default: dropped = word.size() == 2; break; // deprecated codes (%d %n %m ...) go
            }
        }
        if (!dropped)
            argv << out;
    }
    if (argv.isEmpty())
        return false;
    if (!taken)
        argv << path;
    return true;
}

QString StartApplication(const TDesktopApp& app, const QString& file)
{
    QStringList argv;
    if (!ExpandExec(app, file, argv))
        return QStringLiteral("The desktop entry %1 has no usable command").arg(app.id);
    QProcess process;
    process.setProgram(argv.takeFirst());
    process.setArguments(argv);
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return {};
    return process.errorString();
}

} // namespace desktop
