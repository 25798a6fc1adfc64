#include "browser/Masks.h"

#include "platform/DirReader.h"

#include <algorithm>

namespace browser {

void TMaskList::add(const QString& mask)
{
    if (sorted_) {
        auto it = std::lower_bound(items_.begin(), items_.end(), mask);
        if (it != items_.end() && *it == mask)
            return;
        items_.insert(it, mask);
    } else {
        items_.push_back(mask);
    }
}

void TMaskList::sort()
{
    std::sort(items_.begin(), items_.end());
    sorted_ = true;
}

void SplitMasks(const QString& text, TMaskList& list)
{
    list.clear();
    if (text.isEmpty()) {
        list.add(QStringLiteral("*"));
        list.sort();
        return;
    }
    QString t = text;
    t.replace(',', ';');
    if (!t.endsWith(';'))
        t += ';';
    qsizetype start = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != ';')
            continue;
        QString piece = t.mid(start, i - start).trimmed().toLower();
        start = i + 1;
        const bool wild = piece.contains('*') || piece.contains('?');
        const bool dot = piece.contains('.');
        if (!wild && !dot)
            piece = '*' + piece + '*';
        else if (wild && !dot && !piece.endsWith('*'))
            piece += '*';
        list.add(piece);
    }
    list.sort();
}

bool MatchesMaskList(const QString& name, const TMaskList* list)
{
    if (name.isEmpty())
        return true;
    if (!list || list->count() == 0)
        return false;
    const QString lower = name.toLower();
    for (const QString& m : list->items())
        if (MatchesMask(lower, m))
            return true;
    return false;
}

bool MatchesMask(QStringView name, QStringView mask)
{
    // "*.*" is every file, with or without a dot, as the classic file dialogs have it: the
    // "Show All Files" filter must not hide "Makefile" or "README".
    if (mask == u"*" || mask == u"*.*")
        return true;
    const bool wild = mask.contains(u'*') || mask.contains(u'?');
    if (!wild)
        return !mask.isEmpty() && name == mask;

    qsizetype p = 0;
    bool star = false;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask[i];
        if (c == u'?') {
            if (p >= name.size())
                return false;
            ++p;
            ++i;
        } else if (c == u'*') {
            star = true;
            ++i;
        } else {
            qsizetype end = i;
            while (end < mask.size() && mask[end] != u'*' && mask[end] != u'?')
                ++end;
            const QStringView run = mask.mid(i, end - i);
            i = end;
            if (star) {
                // No backtracking: the first occurrence is taken for good.
                const qsizetype at = name.indexOf(run, p);
                if (at < 0)
                    return false;
                p = at + run.size();
                star = false;
            } else {
                if (name.mid(p, run.size()) != run)
                    return false;
                p += run.size();
            }
        }
    }
    return star || p >= name.size();
}

bool PassesAttributeFilter(std::uint32_t a, TqFileTypes types)
{
    if (types & FileTypeBit(ftAll))
        return true;
    const struct {
        std::uint32_t bit;
        TqFileType type;
    } rules[] = {{platform::kAttrArchive, ftArchive},
                 {platform::kAttrReadOnly, ftReadonly},
                 {platform::kAttrHidden, ftHidden},
                 {platform::kAttrSystem, ftSystem},
                 {platform::kAttrTemporary, ftTemporary}};
    for (const auto& r : rules)
        if ((a & r.bit) && !(types & FileTypeBit(r.type)))
            return false;
    return true;
}

QString MaskKey(const QString& name)
{
    // Upper- then lower-casing differs from lower-casing only outside ASCII ("ß" -> "SS" -> "ss").
    for (QChar c : name)
        if (c.unicode() >= 0x80)
            return name.toUpper().toLower();
    return name.toLower();
}

void ListFolderFiles(const QString& folder, const QString& maskText, bool withPath, TqFileTypes types,
                     QStringList& result)
{
    result.clear();
    result.reserve(300);
    TMaskList masks;
    SplitMasks(maskText, masks);
    QString prefix = folder;
    if (withPath && !prefix.endsWith('/'))
        prefix += '/';
    platform::ReadDir(folder, platform::DirDetail::Full, [&](const platform::DirEntry& e) {
        if ((e.attributes & platform::kAttrDirectory) || !PassesAttributeFilter(e.attributes, types))
            return true;
        const QString name = platform::DecodeFileName(e.name);
        if (MatchesMaskList(MaskKey(name), &masks))
            result.push_back(withPath ? prefix + name : name);
        return true;
    });
}

} // namespace browser
