#include "platform/Registry.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

// "@" names the default value in the file; escapes keep every value on one line.
constexpr QLatin1String kDefaultName("@");

QString Fold(const QString& s) { return s.toCaseFolded(); }

QString Escape(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString Unescape(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar n = s[++i];
        out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    }
    return out;
}

bool ValidKeyPath(const QString& key)
{
    return !key.isEmpty() && !key.contains(u'\n') && !key.contains(u'\r') && !key.startsWith(u'\\') &&
           !key.endsWith(u'\\') && !key.contains(QLatin1String("\\\\"));
}

} // namespace

Registry::Registry(QString fileName) : fileName_(std::move(fileName)) {}

QString Registry::DefaultFileName()
{
    const QString folder = WindowsFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Registry.reg");
}

Registry::Store Registry::load() const
{
    Store store;
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly))
        return store;
    Key* current = nullptr;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString path = line.mid(1, line.size() - 2);
            current = &store[Fold(path)];
            if (current->path.isEmpty())
                current->path = path;
        } else if (const qsizetype eq = line.indexOf(u'='); current && eq > 0) {
            const QString name = line.left(eq) == kDefaultName ? QString() : line.left(eq);
            current->values.emplace(Fold(name), std::make_pair(name, Unescape(line.mid(eq + 1))));
        }
    }
    return store;
}

bool Registry::save(const Store& store) const
{
    if (fileName_.isEmpty() || !QDir().mkpath(QFileInfo(fileName_).absolutePath()))
        return false;
    QByteArray text;
    for (const auto& [folded, key] : store) {
        text += '[' + key.path.toUtf8() + "]\n";
        for (const auto& [f, nv] : key.values)
            text += (nv.first.isEmpty() ? QString(kDefaultName) : nv.first).toUtf8() + '=' +
                    Escape(nv.second).toUtf8() + '\n';
    }
    QSaveFile f(fileName_);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.commit();
}

bool Registry::keyExists(const QString& key) const { return load().count(Fold(key)) != 0; }

bool Registry::openKey(const QString& key, bool create)
{
    if (!ValidKeyPath(key))
        return false;
    Store store = load();
    if (store.count(Fold(key)))
        return true;
    if (!create)
        return false;
    // Parents first, as the platform's registry makes them.
    for (qsizetype at = key.indexOf(u'\\');; at = key.indexOf(u'\\', at + 1)) {
        const QString path = at < 0 ? key : key.left(at);
        Key& k = store[Fold(path)];
        if (k.path.isEmpty())
            k.path = path;
        if (at < 0)
            break;
    }
    return save(store);
}

std::optional<QString> Registry::readValue(const QString& key, const QString& name) const
{
    const Store store = load();
    const auto k = store.find(Fold(key));
    if (k == store.end())
        return std::nullopt;
    const auto v = k->second.values.find(Fold(name));
    if (v == k->second.values.end())
        return std::nullopt;
    return v->second.second;
}

bool Registry::writeValue(const QString& key, const QString& name, const QString& value)
{
    if (name.contains(u'=') || name.contains(u'\n') || name.contains(u'\r') || name == kDefaultName)
        return false;
    Store store = load();
    const auto k = store.find(Fold(key));
    if (k == store.end())
        return false;
    auto& slot = k->second.values[Fold(name)];
    if (slot.first.isEmpty())
        slot.first = name;
    slot.second = value;
    return save(store);
}

bool Registry::deleteValue(const QString& key, const QString& name)
{
    Store store = load();
    const auto k = store.find(Fold(key));
    if (k == store.end() || !k->second.values.erase(Fold(name)))
        return true;
    return save(store);
}

bool Registry::deleteKey(const QString& key)
{
    Store store = load();
    const QString folded = Fold(key), below = folded + u'\\';
    bool changed = false;
    for (auto it = store.begin(); it != store.end();) {
        if (it->first == folded || it->first.startsWith(below)) {
            it = store.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return !changed || save(store);
}

} // namespace platform
