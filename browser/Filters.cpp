#include "browser/Filters.h"

#include <QStringList>

namespace browser {

FilterRecord SplitFilterRecord(const QString& record)
{
    const QStringList words = record.split(kFilterSeparator, Qt::SkipEmptyParts);
    FilterRecord r;
    if (!words.isEmpty())
        r.name = words.at(0).trimmed();
    if (words.size() > 1)
        r.mask = words.at(1).trimmed();
    return r;
}

QString FormatFilterRecord(const QString& name, const QString& mask)
{
    return name + u' ' + kFilterSeparator + u' ' + mask;
}

QString FilterMenuCaption(const QString& record)
{
    const QString name = SplitFilterRecord(record).name;
    const int bar = name.indexOf(u'|');
    return bar < 0 ? name : name.left(bar);
}

} // namespace browser
