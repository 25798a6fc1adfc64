#include "platform/MimeTypes.h"

#include <QMimeDatabase>

namespace platform {

namespace {
MimeFacts factsOf(const QMimeType& t)
{
    return MimeFacts{t.comment(), t.iconName(), t.genericIconName()};
}
} // namespace

MimeFacts MimeFactsForName(const QString& fileName)
{
    static const QMimeDatabase db;
    return factsOf(db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

MimeFacts MimeFactsForFolder()
{
    static const QMimeDatabase db;
    return factsOf(db.mimeTypeForName(QStringLiteral("inode/directory")));
}

QIcon MimeIcon(const MimeFacts& facts)
{
    QIcon icon = QIcon::fromTheme(facts.iconName);
    if (icon.isNull())
        icon = QIcon::fromTheme(facts.genericIconName);
    return icon;
}

} // namespace platform
