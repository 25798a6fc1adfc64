#include "browser/DriveItems.h"

namespace browser {

QString DriveItemText(const platform::Volume& v)
{
    // Labels and resources as stored: on Linux "Photos" and "photos" are two names.
    const QString bracketed = v.label.isEmpty() ? QString() : QStringLiteral("[%1]").arg(v.label);
    auto joined = [&v](const QString& text) {
        return text.isEmpty() ? v.root : QStringLiteral("%1 %2").arg(v.root, text);
    };
    switch (v.kind) {
    case platform::VolumeKind::Removable: return v.root;
    case platform::VolumeKind::Network: return joined(v.device.isEmpty() ? bracketed : v.device);
    case platform::VolumeKind::Fixed:
    case platform::VolumeKind::CdRom:
    case platform::VolumeKind::RamDisk: break;
    }
    return joined(bracketed);
}

QString DrivePictureName(platform::VolumeKind kind)
{
    switch (kind) {
    case platform::VolumeKind::Removable: return QStringLiteral("FLOPPY_95");
    case platform::VolumeKind::Network: return QStringLiteral("NETWORK_95");
    case platform::VolumeKind::CdRom: return QStringLiteral("CDROM_95");
    case platform::VolumeKind::RamDisk: return QStringLiteral("RAM_95");
    case platform::VolumeKind::Fixed: break;
    }
    return QStringLiteral("FIXED_95");
}

} // namespace browser
