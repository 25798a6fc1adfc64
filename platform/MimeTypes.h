#pragma once
// File type names and icons from the freedesktop MIME database and the icon theme, the Linux
// counterpart of the shell's per-file type description.
#include <QIcon>
#include <QString>

namespace platform {

struct MimeFacts {
    QString typeName; // the type's comment, e.g. "PNG image"
    QString iconName; // theme icon name, e.g. "image-png"
    QString genericIconName;
};

// By the file name alone (its extension and name patterns); the content is never read.
MimeFacts MimeFactsForName(const QString& fileName);
MimeFacts MimeFactsForFolder();

// The theme icon, else the generic one, else a null icon (the caller picks its fallback).
QIcon MimeIcon(const MimeFacts& facts);

} // namespace platform
