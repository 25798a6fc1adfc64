#pragma once
// Mounted volumes in the roles of the classic drive list: "/" first, then the other mount points
// in path order, pseudo file systems left out; each with its kind and label.
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

enum class VolumeKind { Removable, Fixed, Network, CdRom, RamDisk };

struct Volume {
    QString root;   // mount point, "/" or without a trailing "/"
    QString label;  // volume label, empty when it cannot be read
    QString device; // e.g. "/dev/sda1", "server:/export", "//server/share"
    QString fsType;
    VolumeKind kind = VolumeKind::Fixed;
};

struct VolumeCase {
    bool preserving = true; // keeps the letter case of names
    bool sensitive = true;  // tells names apart by case
};

// Where the volumes come from: the system's mount table (SystemVolumes) or a list a test sets
// (FakeVolumes).
class Volumes {
public:
    virtual ~Volumes() = default;
    virtual QList<Volume> Mounted() const = 0;
    virtual VolumeCase CaseOf(const QString& path) const = 0;
    // The root of the deepest volume of Mounted() that holds the path ("/" when no other does).
    QString RootOf(const QString& path) const;
};

class SystemVolumes : public Volumes {
public:
    QList<Volume> Mounted() const override;
    VolumeCase CaseOf(const QString& path) const override;
};

class FakeVolumes : public Volumes {
public:
    QList<Volume> volumes;                   // "/" is added when missing
    QList<QPair<QString, VolumeCase>> cases; // by root; other volumes tell case apart
    QList<Volume> Mounted() const override;
    VolumeCase CaseOf(const QString& path) const override;
};

} // namespace platform
