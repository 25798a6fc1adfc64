#include "browser/DriveItems.h"

namespace browser {

QString DriveItemText(const platform::Volume& v)
{
    const QString bracketed = QStringLiteral("[%1]").arg(v.label.toLower());
    switch (v.kind) {
    case platform::VolumeKind::Removable:
        return v.root;
    case platform::VolumeKind::Network:
        return QStringLiteral("%1 %2").arg(v.root, v.device.isEmpty() ? bracketed : v.device.toLower());
    case platform::VolumeKind::Fixed:
    case platform::VolumeKind::CdRom:
    case platform::VolumeKind::RamDisk:
        break;
    }
    return QStringLiteral("%1 %2").arg(v.root, bracketed);
}

QString DrivePictureName(platform::VolumeKind kind)
{
    switch (kind) {
    case platform::VolumeKind::Removable:
        return QStringLiteral("FLOPPY_95");
    case platform::VolumeKind::Network:
        return QStringLiteral("NETWORK_95");
    case platform::VolumeKind::CdRom:
        return QStringLiteral("CDROM_95");
    case platform::VolumeKind::RamDisk:
        return QStringLiteral("RAM_95");
    case platform::VolumeKind::Fixed:
        break;
    }
    return QStringLiteral("FIXED_95");
}

} // namespace browser
