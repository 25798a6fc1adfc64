#include "platform/FileNames.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when none starts there.
size_t utf8Sequence(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    size_t len;
    std::uint32_t min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, min = 0x10000;
    else
        return 0;
    if (n < len)
        return 0;
    std::uint32_t cp = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t u) { return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF; }

} // namespace

QString DecodeFileName(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(n));
    QString out;
    out.reserve(static_cast<qsizetype>(n));
    size_t start = 0;
    while (i < n) {
        const size_t len = utf8Sequence(p + i, n - i);
        if (len) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(i - start));
        out += QChar(char16_t(kEscapeBase + p[i]));
        start = ++i;
    }
    out += QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(n - start));
    return out;
}

QByteArray EncodeFileName(const QString& name)
{
    if (std::none_of(name.begin(), name.end(), [](QChar c) { return isEscape(c.unicode()); }))
        return name.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscape(name[i].unicode()))
            continue;
        out += QStringView(name).mid(start, i - start).toUtf8();
        out += char(name[i].unicode() - kEscapeBase);
        start = i + 1;
    }
    out += QStringView(name).mid(start).toUtf8();
    return out;
}

QString FileNameForDisplay(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (isEscape(c.unicode()))
            c = QChar::ReplacementCharacter;
    return out;
}

QString CurrentDirectory()
{
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
    return DecodeFileName(buf.data());
}

QStringList ProgramArguments(int argc, const char* const* argv)
{
    QStringList out;
    for (int i = 0; i < argc && argv[i]; ++i)
        out << DecodeFileName(argv[i]);
    return out;
}

} // namespace platform
