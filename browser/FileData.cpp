#include "browser/FileData.h"

#include "platform/DirReader.h"

#include <QDateTime>


namespace browser {

QString DisplayName(const QString& name) { return platform::FileNameForDisplay(name); }

namespace {
constexpr std::int64_t kEpochDiff = 116444736000000000LL; // 1601 -> 1970 in 100 ns units
}

std::int64_t FileTimeFromUnixNs(std::int64_t ns) { return ns / 100 + kEpochDiff; }
std::int64_t UnixMsFromFileTime(std::int64_t ft) { return (ft - kEpochDiff) / 10000; }

int CompareFileData(const TqFileData& a, QStringView aKey, const TqFileData& b, QStringView bKey, TqColumn column,
                    bool invert)
{
    if (a.isParent())
        return -1;
    if (b.isParent())
        return 1;
    if (a.isFolder() != b.isFolder())
        return a.isFolder() ? -1 : 1;
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    int r = 0;
    switch (column) {
    case clName: r = sign(aKey.compare(bKey, Qt::CaseSensitive), 0); break;
    case clSize: r = sign(a.size(), b.size()); break;
    case clType:
        r = sign(QStringView(a.typeName).compare(b.typeName, Qt::CaseSensitive), 0);
        if (r == 0)
            r = sign(aKey.compare(bKey, Qt::CaseSensitive), 0);
        break;
    case clDate:
        r = sign(b.lastWriteTime, a.lastWriteTime); // newest first
        break;
    }
    return invert ? -r : r;
}

QString TimeFormatWithoutSeconds(const QString& format)
{
    // Drop each run of 's' (and of 'z', fractions) together with the separator before it.
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u's' || c == u'z') {
            while (!out.isEmpty() && !out.back().isLetter() && out.back() != u'\'')
                out.chop(1);
            while (i + 1 < format.size() && format[i + 1] == c)
                ++i;
            continue;
        }
        out += c;
    }
    return out;
}

TRowTexts::TRowTexts(const QLocale& locale)
    : locale_(locale), dateFormat_(locale.dateFormat(QLocale::ShortFormat)),
      timeFormat_(TimeFormatWithoutSeconds(locale.timeFormat(QLocale::ShortFormat)))
{
    // Sizes always carry the separator, also in the C locale, which omits it by default.
    locale_.setNumberOptions(locale_.numberOptions() & ~QLocale::OmitGroupSeparator);
}

QString TRowTexts::sizeText(const TqFileData& d) const
{
    if (d.isFolder())
        return {};
    return locale_.toString(static_cast<qulonglong>(d.size()));
}

QString TRowTexts::dateText(const TqFileData& d) const
{
    const std::int64_t ms = UnixMsFromFileTime(d.lastWriteTime);
    // Time zones differ from UTC by whole minutes, so a UTC minute is one local minute.
    const std::int64_t minute = ms >= 0 ? ms / 60000 : (ms - 59999) / 60000;
    if (minute != lastMinute_) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        lastDate_ =
            locale_.toString(t.date(), dateFormat_) + QLatin1String("  ") + locale_.toString(t.time(), timeFormat_);
        lastMinute_ = minute;
    }
    return lastDate_;
}

} // namespace browser
