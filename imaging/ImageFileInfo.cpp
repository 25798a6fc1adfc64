#include "imaging/ImageFileInfo.h"

#include <QFileInfo>

#include <limits>

namespace imaging {

void TImageFileInfo::Clear()
{
    FileName.clear();
    Kind = ikNone;
    Bits = 0;
    Description.clear();
    FormatName.clear();
    Truncated = false;
    ProfileBroken = false;
    LoadError.clear();
}

qint64 TImageFileInfo::Colors() const
{
    if (Bits <= 0)
        return 0;
    if (Bits >= 63)
        return std::numeric_limits<qint64>::max();
    return qint64(1) << Bits;
}

QString TImageFileInfo::ExtensionText() const
{
    // Only the file's own name counts: a dot in a folder name is no extension.
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return name.mid(dot + 1).toUpper();
}

} // namespace imaging
