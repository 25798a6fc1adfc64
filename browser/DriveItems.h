#pragma once
// The volume selector's items without a window: text and picture of each mounted volume.
#include "platform/Volumes.h"

#include <QString>

namespace browser {

// Removable: the mount point alone; fixed, CD-ROM and RAM disk: mount point and "[label]", or the
// mount point alone without a label; network: mount point and the remote resource, or the
// bracketed label without one. Labels and resources as stored.
QString DriveItemText(const platform::Volume& v);
// The resource name of the volume's picture: "FIXED_95", "FLOPPY_95", ...
QString DrivePictureName(platform::VolumeKind kind);

} // namespace browser
