#pragma once
// A settings file with the semantics of the classic profile-file calls: section and key names
// compared without regard to case, writes replacing a value in place or appending it, unknown
// lines kept in order, and every write reaching the disk atomically (temporary file + rename).
// Reads see the file as it is on disk at the time of each call; a parsed file is kept for the
// next read while the file stays provably the same, so a run of reads parses it once.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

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
    // The values of the section's key lines, in file order, whatever the keys (same limits).
    QStringList values(const QString& section) const;
    // Both at once: (key, value) per key line.
    QList<std::pair<QString, QString>> entries(const QString& section) const;
    bool hasSection(const QString& section) const;
    // The section names in file order.
    QStringList sections() const;
    bool hasKey(const QString& section, const QString& key) const;

    // Each write re-reads the file, changes it and replaces it atomically. False when the file
    // cannot be written; errorText() then holds "Unable to write to <path>". The failure sticks:
    // later writes through the same object fail at once, so a save sequence stops where it broke.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool eraseKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section); // the "null key" write
    QString errorText() const { return error_; }
    bool failed() const { return !error_.isEmpty(); }

    static constexpr int kMaxValueChars = 1023;
    static constexpr int kKeyNamesBytes = 8192;

private:
    struct Line {
        QByteArray raw; // exactly as in the file, without the line end
        enum Kind { Other, Section, Key } kind = Other;
        QString name;  // section or key name
        QString value; // key lines only
    };
    struct Content {
        QList<Line> lines;
        bool crlf = false;
    };

    struct Cached;
    static std::vector<Cached>& cache();
    // What a read sees: the parsed file, from the cache while the file on disk is unchanged.
    Content load() const;
    // The file as it is on disk now, never from the cache: writes change what is there.
    Content loadFromDisk() const;
    static Content parseAll(QByteArray all);
    static void forget(const QByteArray& nativePath);
    bool store(const Content& before, const Content& after);
    bool checkWritable();
    bool fail();
    // Index of the first header of section, or -1; end receives the index after its last line.
    static int findSection(const Content& c, const QString& section, int* end = nullptr);
    static int findKey(const Content& c, const QString& section, const QString& key);
    static Line parse(const QByteArray& raw);
    // keyOrNull null: erase the section; value nullopt: erase the key.
    bool change(const QString& section, const QString* keyOrNull, const std::optional<QString>& value);

    QString path_;
    QByteArray native_; // the path as the file system names it
    QString error_;
};

// Profile text is UTF-8; a line that is not valid UTF-8 was written on Windows in its ANSI code
// page (1252), whose list separator 0x95 becomes the bullet.
QString DecodeProfileText(const QByteArray& bytes);
// The integer reading rule of the settings file; nullopt when the text is no such number.
std::optional<int> ParseProfileInteger(const QString& text);

} // namespace platform
