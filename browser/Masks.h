#pragma once
// Mask lists: names separated by ";" (or ","), matched without regard to case with "*" and "?",
// shared by the file list, the filters and the full-screen window's folder listing.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace browser {

// A list of lower-case masks; once built by SplitMasks it is sorted and ignores duplicates added
// later (those already present stay).
class TMaskList {
public:
    void clear()
    {
        items_.clear();
        sorted_ = false;
    }
    void add(const QString& mask);
    void sort();
    const QStringList& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }

private:
    QStringList items_;
    bool sorted_ = false;
};

void SplitMasks(const QString& text, TMaskList& list);
bool MatchesMaskList(const QString& name, const TMaskList* list);
bool MatchesMask(QStringView name, QStringView mask);

// The attribute filter's file types: bit n of the set stands for value n.
enum TqFileType { ftArchive, ftReadonly, ftSystem, ftHidden, ftTemporary, ftAll };
using TqFileTypes = std::uint32_t;
constexpr TqFileTypes FileTypeBit(TqFileType t) { return 1u << t; }
inline constexpr TqFileTypes kDefaultFileTypes = FileTypeBit(ftArchive) | FileTypeBit(ftReadonly);

bool PassesAttributeFilter(std::uint32_t attributes, TqFileTypes types);

// The lower-case form a name is matched in: upper-cased, then lower-cased, as the list does.
QString MaskKey(const QString& name);

// Files (never folders) of the folder that pass the attribute filter and match the mask text, in
// the file system's order, as stored names; with withPath each gets the folder and "/" in front.
// A folder that cannot be read gives an empty result.
void ListFolderFiles(const QString& folder, const QString& maskText, bool withPath, TqFileTypes types,
                     QStringList& result);

} // namespace browser
