#pragma once
// Mounted volumes in the roles of the classic drive list: "/" first, then the other mount points
// in path order, pseudo file systems left out; each with its kind and label.
#include <QList>
#include <QString>

namespace platform {

enum class VolumeKind { Removable, Fixed, Network, CdRom, RamDisk };

struct Volume {
    QString root;      // mount point, "/" or without a trailing "/"
    QString label;     // volume label, empty when it cannot be read
    QString device;    // e.g. "/dev/sda1", "server:/export", "//server/share"
    QString fsType;
    VolumeKind kind = VolumeKind::Fixed;
};

QList<Volume> MountedVolumes();

// The root of the deepest volume of MountedVolumes() that holds the path ("/" when no other does).
QString VolumeRootOf(const QString& path);

struct VolumeCase {
    bool preserving = true; // keeps the letter case of names
    bool sensitive = true;  // tells names apart by case
};
VolumeCase VolumeCaseOf(const QString& path);

} // namespace platform
