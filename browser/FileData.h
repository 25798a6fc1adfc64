#pragma once
// One file list entry and the rules that turn entries into rows: display name, attribute bits,
// sort order and the texts of the Size and Modified columns.
#include "platform/DirReader.h"

#include <QLocale>
#include <QString>

#include <cstdint>

namespace browser {

enum TqColumn { clName, clSize, clType, clDate };

struct TqFileData {
    std::uint32_t attributes = 0;
    QString name;       // display name: the row's text, used to find and show
    QString storedName; // the name on disk, used for every path (shares its text with name if equal)
    std::uint32_t sizeHigh = 0;
    std::uint32_t sizeLow = 0;
    QString typeName;               // shared with the read's type cache
    std::int64_t lastWriteTime = 0; // file time: 100 ns units since 1601-01-01 UTC
    int iconIndex = -1;             // into the list's icon table

    std::uint64_t size() const { return (std::uint64_t(sizeHigh) << 32) | sizeLow; }
    void setSize(std::uint64_t s)
    {
        sizeHigh = static_cast<std::uint32_t>(s >> 32);
        sizeLow = static_cast<std::uint32_t>(s);
    }
    bool isFolder() const { return attributes & platform::kAttrDirectory; }
    bool isParent() const { return isFolder() && storedName == QLatin1String(".."); }
};

// Names are shown as stored: on Linux another spelling is another name. Only bytes that are no
// character are shown as U+FFFD.
QString DisplayName(const QString& name);

std::int64_t FileTimeFromUnixNs(std::int64_t ns);
std::int64_t UnixMsFromFileTime(std::int64_t fileTime);

// -1 when a sorts first, 0, 1. ".." first, folders before files whatever the direction; then the
// column, negated by invert. Names compare upper-cased, so the caller passes those keys.
int CompareFileData(const TqFileData& a, QStringView aKey, const TqFileData& b, QStringView bKey, TqColumn column,
                    bool invert);

// Row texts, formatted by the given locale.
class TRowTexts {
public:
    explicit TRowTexts(const QLocale& locale = QLocale());
    QString sizeText(const TqFileData& d) const; // "1,234,567"; empty for folders
    QString dateText(const TqFileData& d) const; // short date, two blanks, time without seconds

private:
    QLocale locale_;
    // Files of one folder often share their minute; the last text is reused for it.
    mutable std::int64_t lastMinute_ = INT64_MIN;
    mutable QString lastDate_;
    QString dateFormat_;
    QString timeFormat_;
};

// The locale's time format with its seconds (and the separator before them) removed.
QString TimeFormatWithoutSeconds(const QString& format);

} // namespace browser
