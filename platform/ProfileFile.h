#pragma once
// A settings file with the semantics of the classic profile-file calls: section and key names
// compared without regard to case, writes replacing a value in place or appending it, unknown
// lines kept in order, and every write reaching the disk atomically (temporary file + rename).
#include <QString>
#include <QStringList>

namespace platform {

class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString& path() const { return path_; }

    // Values are read through 1023 characters; a missing key gives the default.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Signed decimal; "0x"/"0X" hexadecimal for values longer than two characters; "$" hexadecimal.
    int readInteger(const QString& section, const QString& key, int def) const;
    // The section's key names, in file order (through 8192 bytes of names).
    QStringList keys(const QString& section) const;
    bool hasSection(const QString& section) const;

    // Each write re-reads the file, changes it and replaces it atomically. False when the file
    // cannot be written; errorText() then holds "Unable to write to <path>".
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool eraseKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section); // the "null key" write
    QString errorText() const { return error_; }

private:
    QString path_;
    QString error_;
};

} // namespace platform
