#pragma once
// Reads a whole file for the readers that parse from memory (icons, cursors, metafiles),
// refusing one larger than the reader's limit before reading it.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/DirReader.h"

namespace imaging {

inline bool ReadFileBytes(const QString& path, qint64 limit, QByteArray& data, QString& error)
{
    QFile f;
    if (!platform::OpenForReading(f, path, &error))
        return false; // by the name's own bytes
    if (f.size() > limit) {
        error = QStringLiteral("The file is too large");
        return false;
    }
    data = f.readAll();
    return true;
}

} // namespace imaging
