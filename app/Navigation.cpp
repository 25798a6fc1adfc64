#include "app/Navigation.h"

#include <cmath>

namespace app {

int PrevFileIndex(int itemIndex, int itemCount)
{
    if (itemCount <= 0 || itemIndex <= 0)
        return -1;
    return itemIndex - 1;
}

int NextFileIndex(int itemIndex, int itemCount)
{
    if (itemCount <= 0 || itemIndex >= itemCount - 1)
        return -1;
    return itemIndex < 0 ? 0 : itemIndex + 1;
}

bool IsIconLibrary(const QString& name)
{
    return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".icl"), Qt::CaseInsensitive);
}

SlideList BuildSlideList(const QStringList& rowNames, int selectedRow)
{
    SlideList list;
    for (int i = 0; i < rowNames.size(); ++i) {
        if (IsIconLibrary(rowNames[i]))
            continue;
        list.names.append(rowNames[i]);
        if (i == selectedRow)
            list.pos = int(list.names.size()) - 1;
    }
    return list;
}

int RoundHalfEven(double x)
{
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff > 0.5)
        return int(lower) + 1;
    if (diff < 0.5)
        return int(lower);
    const int l = int(lower);
    return (l % 2 == 0) ? l : l + 1;
}

int RandomSlideIndex(double r, int n)
{
    if (n <= 1)
        return 0;
    return RoundHalfEven(r * (n - 1));
}

} // namespace app
