#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Code page 1252 at 0x80..0x9F; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Line breaks inside a name or value would split the line and let the text add keys of its own.
QByteArray oneLine(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.toUtf8();
}

// Cuts after n characters without splitting a surrogate pair.
QString leftChars(const QString& s, int n)
{
    int units = 0;
    for (int chars = 0; units < s.size() && chars < n; ++chars)
        units += (s.at(units).isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
    return s.left(units);
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString DecodeProfileText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    s.clear();
    s.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        s.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return s;
}

std::optional<int> ParseProfileInteger(const QString& text)
{
    QString s = text.trimmed();
    if (s.size() > 2 && s.at(0) == QLatin1Char('0') && (s.at(1) == QLatin1Char('x') || s.at(1) == QLatin1Char('X')))
        s = QLatin1Char('$') + s.mid(2);
    bool negative = false;
    int i = 0;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        negative = s.at(i++) == QLatin1Char('-');
    if (i < s.size() && s.at(i) == QLatin1Char('$')) {
        // Hexadecimal fills the 32 bits, so 0x8000000F is the negative colour value it names.
        const QString digits = s.mid(i + 1);
        for (QChar c : digits)
            if (!isHexDigit(c))
                return std::nullopt;
        bool ok = false;
        const qulonglong v = digits.toULongLong(&ok, 16);
        if (!ok || digits.isEmpty() || v > 0xFFFFFFFFull)
            return std::nullopt;
        const auto bits = static_cast<quint32>(v);
        return static_cast<int>(negative ? 0u - bits : bits);
    }
    const QString digits = s.mid(i);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok, 10);
    const qlonglong signedV = negative ? -v : v;
    if (!ok || signedV < INT_MIN || signedV > INT_MAX)
        return std::nullopt;
    return static_cast<int>(signedV);
}

ProfileFile::ProfileFile(QString path) : path_(std::move(path)), native_(QFile::encodeName(path_)) {}

ProfileFile::Line ProfileFile::parse(const QByteArray& raw)
{
    Line line;
    line.raw = raw;
    const QByteArray t = raw.trimmed();
    if (t.startsWith('[')) {
        int close = t.indexOf(']');
        line.kind = Line::Section;
        line.name = DecodeProfileText(t.mid(1, close < 0 ? -1 : close - 1)).trimmed();
        return line;
    }
    const int eq = t.indexOf('=');
    if (eq > 0) {
        const QString name = DecodeProfileText(t.left(eq)).trimmed();
        if (!name.isEmpty()) {
            line.kind = Line::Key;
            line.name = name;
            line.value = DecodeProfileText(t.mid(eq + 1)).trimmed();
        }
    }
    return line;
}

ProfileFile::Content ProfileFile::parseAll(QByteArray all)
{
    Content c;
    if (all.startsWith("\xEF\xBB\xBF"))
        all.remove(0, 3);
    QList<QByteArray> raws = all.split('\n');
    if (!raws.isEmpty() && raws.last().isEmpty())
        raws.removeLast(); // the final line end
    c.crlf = !raws.isEmpty() && raws.first().endsWith('\r');
    for (QByteArray& r : raws) {
        if (r.endsWith('\r'))
            r.chop(1);
        c.lines.append(parse(r));
    }
    return c;
}

ProfileFile::Content ProfileFile::loadFromDisk() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseAll(f.readAll());
}

// A parsed file and what the file system said of the file it was read from. The inode changes
// with every replacement (the atomic writes of this class and of editors), the change time with
// every write in place; the change time cannot be set back by any program.
struct ProfileFile::Cached {
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    Content content;

    static Cached of(const struct stat& st)
    {
        Cached c;
        c.device = st.st_dev;
        c.inode = st.st_ino;
        c.size = st.st_size;
        c.modified = st.st_mtim;
        c.changed = st.st_ctim;
        return c;
    }
    bool sameFile(const Cached& o) const
    {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified) &&
               same(changed, o.changed);
    }
};

namespace {

std::mutex& cacheLock()
{
    static std::mutex m;
    return m;
}

// Files whose times and inode stat reports from this kernel's own records. Network and FUSE
// file systems answer stat from an attribute cache that may be seconds behind another machine's
// write, which a fresh open would see: their files are read anew every time.
bool localFileSystem(int fd)
{
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0x2FC12FC1ul: // zfs
    case 0xCA451A4Eul: // bcachefs
        return true;
    default: return false;
    }
}

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// A write after the read stamps a change time no earlier than the coarse clock at the read's
// start. A file changed in the same clock step as that start could change again with the same
// stamp, so it is kept only when it changed before; a file system that keeps whole seconds (a
// zero nanosecond part) needs a whole second between them.
bool changedBefore(const timespec& changed, const timespec& readStart)
{
    const qint64 step = changed.tv_nsec == 0 ? 1000000000 : 1;
    return nanoseconds(changed) + step <= nanoseconds(readStart);
}

} // namespace

std::vector<ProfileFile::Cached>& ProfileFile::cache()
{
    static std::vector<Cached> entries;
    return entries;
}

void ProfileFile::forget(const QByteArray& nativePath)
{
    const std::lock_guard hold(cacheLock());
    std::erase_if(cache(), [&](const Cached& c) { return c.path == nativePath; });
}

ProfileFile::Content ProfileFile::load() const
{
    // Start-up reads a hundred keys one by one: the file is parsed once, and the parse serves
    // every read while the file stays provably the same.
    if (native_.isEmpty())
        return {};
    if (native_.startsWith(':')) // a Qt resource
        return loadFromDisk();
    struct stat st {};
    if (::stat(native_.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Content() : loadFromDisk();
    if (!S_ISREG(st.st_mode))
        return loadFromDisk(); // a folder or a pipe reads as QFile opens it
    const Cached now = Cached::of(st);
    {
        const std::lock_guard hold(cacheLock());
        for (const Cached& c : cache())
            if (c.path == native_ && c.sameFile(now))
                return c.content;
    }
    timespec start{};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    int fd = -1;
    do
        fd = ::open(native_.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return {};
    struct stat before {};
    struct stat after {};
    QByteArray all;
    bool whole = ::fstat(fd, &before) == 0;
    for (char buffer[16384];;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = whole && n == 0;
            break;
        }
        all.append(buffer, n);
    }
    whole = whole && ::fstat(fd, &after) == 0 && Cached::of(before).sameFile(Cached::of(after)) &&
            changedBefore(after.st_ctim, start) && localFileSystem(fd);
    ::close(fd);
    Cached read = Cached::of(after);
    read.path = native_;
    read.content = parseAll(std::move(all));
    const std::lock_guard hold(cacheLock());
    auto& entries = cache();
    std::erase_if(entries, [&](const Cached& c) { return c.path == native_; });
    if (!whole)
        return read.content;
    constexpr size_t kMaxFiles = 16; // the settings, the location file and a few others
    if (entries.size() >= kMaxFiles)
        entries.erase(entries.begin());
    entries.push_back(read);
    return read.content;
}

int ProfileFile::findSection(const Content& c, const QString& section, int* end)
{
    for (int i = 0; i < c.lines.size(); ++i) {
        const Line& l = c.lines.at(i);
        if (l.kind != Line::Section || l.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        int j = i + 1;
        while (j < c.lines.size() && c.lines.at(j).kind != Line::Section)
            ++j;
        if (end)
            *end = j;
        return i;
    }
    return -1;
}

int ProfileFile::findKey(const Content& c, const QString& section, const QString& key)
{
    int end = 0;
    const int s = findSection(c, section, &end);
    if (s < 0)
        return -1;
    for (int i = s + 1; i < end; ++i) {
        const Line& l = c.lines.at(i);
        if (l.kind == Line::Key && l.name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Content c = load();
    const int k = findKey(c, section, key);
    return leftChars(k < 0 ? def : c.lines.at(k).value, kMaxValueChars);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int def) const
{
    return ParseProfileInteger(readString(section, key)).value_or(def);
}

QList<std::pair<QString, QString>> ProfileFile::entries(const QString& section) const
{
    const Content c = load();
    int end = 0;
    const int s = findSection(c, section, &end);
    QList<std::pair<QString, QString>> out;
    if (s < 0)
        return out;
    int used = 1; // the list's closing null
    for (int i = s + 1; i < end; ++i) {
        const Line& l = c.lines.at(i);
        if (l.kind != Line::Key)
            continue;
        const int need = int(l.name.toUtf8().size()) + 1;
        if (used + need > kKeyNamesBytes)
            break; // only whole names: a cut one would name another key
        used += need;
        out.append({l.name, leftChars(l.value, kMaxValueChars)});
    }
    return out;
}

QStringList ProfileFile::keys(const QString& section) const
{
    QStringList names;
    for (const auto& e : entries(section))
        names.append(e.first);
    return names;
}

QStringList ProfileFile::values(const QString& section) const
{
    QStringList values;
    for (const auto& e : entries(section))
        values.append(e.second);
    return values;
}

bool ProfileFile::hasSection(const QString& section) const { return findSection(load(), section) >= 0; }

QStringList ProfileFile::sections() const
{
    QStringList names;
    for (const Line& l : load().lines)
        if (l.kind == Line::Section)
            names.append(l.name);
    return names;
}

bool ProfileFile::hasKey(const QString& section, const QString& key) const
{
    return findKey(load(), section, key) >= 0;
}

bool ProfileFile::fail()
{
    error_ = QStringLiteral("Unable to write to %1").arg(path_);
    return false;
}

bool ProfileFile::checkWritable()
{
    if (failed())
        return false;
    const QFileInfo info(path_);
    if (!info.exists())
        return true;
    // The read-only attribute holds for every user, root included, as on the original platform.
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!info.isFile() || !info.isWritable() || !(info.permissions() & anyWrite))
        return fail();
    return true;
}

bool ProfileFile::store(const Content& before, const Content& after)
{
    auto same = [](const Content& a, const Content& b) {
        if (a.lines.size() != b.lines.size())
            return false;
        for (int i = 0; i < a.lines.size(); ++i)
            if (a.lines.at(i).raw != b.lines.at(i).raw)
                return false;
        return true;
    };
    if (QFileInfo::exists(path_) && same(before, after))
        return true;
    const QString dir = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(dir))
        return fail();
    QByteArray out;
    const QByteArray eol = after.crlf ? "\r\n" : "\n";
    for (const Line& l : after.lines)
        out += l.raw + eol;
    forget(native_);
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        return fail();
    return true;
}

bool ProfileFile::change(const QString& section, const QString* keyOrNull, const std::optional<QString>& value)
{
    if (!checkWritable())
        return false;
    const Content before = loadFromDisk();
    Content c = before;
    if (!keyOrNull) { // erase the section
        int end = 0;
        const int s = findSection(c, section, &end);
        if (s >= 0)
            c.lines.remove(s, end - s);
        return store(before, c);
    }
    const QString& key = *keyOrNull;
    if (key.trimmed().isEmpty())
        return true; // a key without a name could never be read back: nothing to write
    const int k = findKey(c, section, key);
    if (!value) {
        if (k >= 0)
            c.lines.removeAt(k);
        return store(before, c);
    }
    const Line line = parse(oneLine(key) + '=' + oneLine(*value));
    if (k >= 0) {
        c.lines[k] = line;
        return store(before, c);
    }
    int end = 0;
    const int s = findSection(c, section, &end);
    if (s >= 0) {
        int at = end;
        while (at > s + 1 && c.lines.at(at - 1).raw.trimmed().isEmpty())
            --at; // keep the blank lines that part it from the next section
        c.lines.insert(at, line);
        return store(before, c);
    }
    if (!c.lines.isEmpty() && !c.lines.last().raw.trimmed().isEmpty())
        c.lines.append(parse(QByteArray()));
    c.lines.append(parse('[' + oneLine(section) + ']'));
    c.lines.append(line);
    return store(before, c);
}

bool ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    return change(section, &key, value);
}

bool ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::eraseKey(const QString& section, const QString& key) { return change(section, &key, std::nullopt); }

bool ProfileFile::eraseSection(const QString& section) { return change(section, nullptr, std::nullopt); }

} // namespace platform
