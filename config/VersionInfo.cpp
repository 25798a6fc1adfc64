#include "config/VersionInfo.h"

#include <QFile>
#include <QList>

#include <elf.h>

#include <cstring>

namespace config {

namespace {

// A section larger than this is no version section of ours.
constexpr qint64 kMaxSectionSize = 64 * 1024;
constexpr qint64 kMaxSections = 1 << 16;

bool readAt(QFile& file, qint64 offset, void* out, qint64 size)
{
    return offset >= 0 && size >= 0 && offset <= file.size() - size && file.seek(offset) &&
           file.read(static_cast<char*>(out), size) == size;
}

struct Section {
    quint32 name;
    quint32 type;
    quint32 link;
    quint64 offset;
    quint64 size;
};

template <class Ehdr, class Shdr> bool findSection(QFile& file, const char* wanted, QByteArray& out)
{
    Ehdr eh;
    if (!readAt(file, 0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shoff == 0)
        return false;
    auto header = [&](quint64 index, Section& s) {
        Shdr sh;
        if (!readAt(file, qint64(eh.e_shoff + index * sizeof(Shdr)), &sh, sizeof sh))
            return false;
        s = {sh.sh_name, sh.sh_type, sh.sh_link, quint64(sh.sh_offset), quint64(sh.sh_size)};
        return true;
    };
    // Counts past the 16-bit fields live in the first section header.
    quint64 count = eh.e_shnum;
    quint64 strIndex = eh.e_shstrndx;
    if (count == 0 || strIndex == SHN_XINDEX) {
        Section first;
        if (!header(0, first))
            return false;
        if (count == 0)
            count = first.size;
        if (strIndex == SHN_XINDEX)
            strIndex = first.link;
    }
    if (count == 0 || count > quint64(kMaxSections) || strIndex >= count)
        return false;
    Section names;
    if (!header(strIndex, names) || names.type == SHT_NOBITS || names.size > quint64(kMaxSectionSize) * 16)
        return false;
    QByteArray table(qsizetype(names.size), '\0');
    if (!readAt(file, qint64(names.offset), table.data(), table.size()))
        return false;
    const size_t wantedLength = std::strlen(wanted);
    for (quint64 i = 1; i < count; ++i) {
        Section s;
        if (!header(i, s))
            return false;
        if (s.name + wantedLength >= quint64(table.size()) ||
            std::memcmp(table.constData() + s.name, wanted, wantedLength + 1) != 0)
            continue;
        if (s.type == SHT_NOBITS || s.size > quint64(kMaxSectionSize))
            return false;
        out.resize(qsizetype(s.size));
        return readAt(file, qint64(s.offset), out.data(), out.size());
    }
    return false;
}

} // namespace

bool ReadElfSection(const QString& fileName, const char* section, QByteArray& out)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    unsigned char ident[EI_NIDENT];
    if (!readAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB || Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return false;
    if (ident[EI_CLASS] == ELFCLASS64)
        return findSection<Elf64_Ehdr, Elf64_Shdr>(file, section, out);
    if (ident[EI_CLASS] == ELFCLASS32)
        return findSection<Elf32_Ehdr, Elf32_Shdr>(file, section, out);
    return false;
}

TVersionInfo::TVersionInfo(const QString& fileName) : fileName_(fileName)
{
    FValid = ReadElfSection(fileName_, kVersionSection, buffer_) && !buffer_.isEmpty();
    if (!FValid)
        buffer_.clear();
}

QString TVersionInfo::Value(const QString& name) const
{
    if (!FValid)
        return {};
    const QByteArray key = name.toUtf8() + '=';
    for (const QByteArray& entry : buffer_.split('\0'))
        if (entry.startsWith(key))
            return QString::fromUtf8(entry.mid(key.size()));
    return {};
}

QString TVersionInfo::FileDescription() const { return Value(QStringLiteral("FileDescription")); }

QString TVersionInfo::FileVersion() const
{
    QString version = Value(QStringLiteral("FileVersion"));
    if (!version.isEmpty() || !FValid)
        return version;
    // The fixed version: four 16-bit numbers, most significant first.
    const QStringList parts = Value(QStringLiteral("FixedFileVersion")).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    QStringList numbers;
    for (const QString& p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        if (!ok || n > 0xFFFF)
            return {};
        numbers.append(QString::number(n));
    }
    return numbers.join(QLatin1Char('.'));
}

QString FileDescriptionOf(const QString& path) { return TVersionInfo(path).FileDescription(); }

QString FileVersionOf(const QString& path) { return TVersionInfo(path).FileVersion(); }

} // namespace config
