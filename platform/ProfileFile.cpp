#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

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

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {}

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

ProfileFile::Content ProfileFile::load() const
{
    Content c;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return c;
    QByteArray all = f.readAll();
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
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        return fail();
    return true;
}

bool ProfileFile::change(const QString& section, const QString* keyOrNull, const std::optional<QString>& value)
{
    if (!checkWritable())
        return false;
    const Content before = load();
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
