#pragma once
// Zorvex's own registry: keys named by paths ("HKEY_CLASSES_ROOT\jpegfile\DefaultIcon"), each
// with a default value and named values, all strings. Key and value names compare without
// regard to case and keep their first spelling. Everything lives in one text file, re-read by
// each call and replaced atomically (temporary file + rename) by each change.
#include <QString>

#include <map>
#include <optional>

namespace platform {

inline constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT";
inline constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";

class Registry {
public:
    explicit Registry(QString fileName);
    // "Registry.reg" in the user's configuration folder.
    static QString DefaultFileName();

    const QString& fileName() const { return fileName_; }

    bool keyExists(const QString& key) const;
    // Opens the key, creating it and its missing parents when create is set; false when it is
    // missing (and not to be made) or the file cannot be written.
    bool openKey(const QString& key, bool create);
    // name empty: the key's default value. nullopt when the key or the value is missing.
    std::optional<QString> readValue(const QString& key, const QString& name = {}) const;
    // The key must exist. False when it does not, the name holds '=' or a line break, or the
    // file cannot be written.
    bool writeValue(const QString& key, const QString& name, const QString& value);
    bool deleteValue(const QString& key, const QString& name);
    // Removes the key and every key below it; true when nothing of it is left.
    bool deleteKey(const QString& key);

private:
    struct Key {
        QString path;
        std::map<QString, std::pair<QString, QString>> values; // folded name → (name, value)
    };
    using Store = std::map<QString, Key>; // folded path → key

    Store load() const;
    bool save(const Store& store) const;

    QString fileName_;
};

} // namespace platform
