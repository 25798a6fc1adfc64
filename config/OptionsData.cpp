#include "config/OptionsData.h"

#include "browser/Filters.h"

namespace config {

int SheetForCode(int code, int remembered)
{
    if (code == osRemembered)
        code = remembered;
    return code >= osConversion && code <= osPrograms ? code : osGeneral;
}

std::optional<int> ParseInterval(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    if (!ok || value < kIntervalAcceptedMin || value > kIntervalMax)
        return std::nullopt;
    return value;
}

QList<TEntry> SplitEntries(const QStringList& records)
{
    QList<TEntry> entries;
    entries.reserve(records.size());
    for (const QString& record : records) {
        const browser::FilterRecord r = browser::SplitFilterRecord(record);
        entries.append({r.name, r.mask});
    }
    return entries;
}

QStringList JoinEntries(const QList<TEntry>& entries)
{
    QStringList records;
    records.reserve(entries.size());
    for (const TEntry& e : entries)
        records.append(browser::FormatFilterRecord(e.name, e.value));
    return records;
}

int MoveEntry(QList<TEntry>& entries, int row, int step)
{
    const int other = row + step;
    if (row < 0 || row >= entries.size() || other < 0 || other >= entries.size())
        return -1;
    entries.swapItemsAt(row, other);
    return other;
}

} // namespace config
