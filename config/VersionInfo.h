#pragma once
// Version facts of an executable: the build writes them into an ELF section of our own
// (".zorvex_version", NUL-separated "name=value" strings) and TVersionInfo reads them back from
// the file, so the About box tells what is on disk rather than what is in memory.
#include <QByteArray>
#include <QString>

namespace config {

inline constexpr const char* kVersionSection = ".zorvex_version";

class TVersionInfo {
public:
    // Reads the section at once; a file that is no ELF file or has no such section stays invalid.
    explicit TVersionInfo(const QString& fileName);

    bool Valid() const { return FValid; }
    const QString& FileName() const { return fileName_; }
    // The string value name; empty when missing or not valid.
    QString Value(const QString& name) const;
    QString FileDescription() const;
    // "FileVersion", or when that is empty the fixed version as "%d.%d.%d.%d".
    QString FileVersion() const;

private:
    QString fileName_;
    QByteArray buffer_; // the section's bytes
    bool FValid = false;
};

// Each builds a TVersionInfo of path and returns the value (empty when not valid).
QString FileDescriptionOf(const QString& path);
QString FileVersionOf(const QString& path);

// The version label fixed at build time ("0.1.0 (rev 1a2b3c4)"), and the facts it is made of.
QString BuildVersionLabel();
QString BuildVersion();

// The bytes of the named section of an ELF file (32 or 64 bits, little-endian); nothing when the
// file is no such ELF file or has no such section.
bool ReadElfSection(const QString& fileName, const char* section, QByteArray& out);

} // namespace config
