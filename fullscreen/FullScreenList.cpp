#include "fullscreen/FullScreenList.h"

#include <cmath>

namespace fullscreen {

int roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return static_cast<int>(floor) + 1;
    if (diff < 0.5)
        return static_cast<int>(floor);
    const int f = static_cast<int>(floor);
    return (f % 2 == 0) ? f : f + 1;
}

void FullScreenList::setFolder(const QString& folder)
{
    folder_ = folder;
    if (!folder_.endsWith(u'/'))
        folder_ += u'/';
}

QString FullScreenList::currentPath() const
{
    if (index_ < 0 || index_ >= files_.size())
        return {};
    return folder_ + files_.at(index_);
}

bool FullScreenList::next()
{
    if (!canNext())
        return false;
    ++index_;
    return true;
}

bool FullScreenList::prev()
{
    if (!canPrev())
        return false;
    --index_;
    return true;
}

bool FullScreenList::slideStep(bool randomOrder, const Random& random)
{
    if (files_.isEmpty())
        return false;
    if (randomOrder)
        index_ = roundHalfEven(random() * (files_.size() - 1));
    else if (index_ < 0 || index_ >= files_.size() - 1)
        index_ = 0;
    else
        ++index_;
    return true;
}

bool FullScreenList::openRequest(const QStringList& commands, const Lister& lister)
{
    if (commands.isEmpty() || !commands.first().startsWith(QLatin1String("Open")))
        return false;
    const QStringList words = commands.first().split(u'"');
    if (words.size() < 2 || words.at(1).isEmpty())
        return false;
    const QString path = words.at(1);
    const int slash = path.lastIndexOf(u'/');
    const QString dir = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // Folder names differ by case on Linux: only the same folder keeps the list.
    if (!dir.isEmpty() && dir != folder_) {
        folder_ = dir;
        files_ = lister ? lister(folder_, mask_, fileTypes_) : QStringList();
    }
    // The name is found without regard to case, the exact spelling first (a.jpg and A.JPG may
    // stand side by side).
    index_ = int(files_.indexOf(name));
    for (int i = 0; index_ < 0 && i < files_.size(); ++i)
        if (files_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            index_ = i;
    return true;
}

} // namespace fullscreen
