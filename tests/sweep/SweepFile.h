#pragma once
// One file through everything the viewer does with it: the panel's load and paint, the probe and
// the read at the screen's depth, at 8, 4 and 1 bits with and without dither, with a fit box, and
// a save of the loaded picture to every writable format followed by a read-back. Runs in the
// calling process; the driver (Sweep.h) puts each file in a child of its own.
#include <QString>
#include <QStringList>

namespace sweep {

struct FileResult {
    bool loaded = false;          // the panel accepted the file
    bool acceptedCorrupt = false; // ... though its suite marks it as corrupt (partial decodes count)
    QString loadError;            // why it did not
    qint64 pixels = 0;            // the picture's width x height, what its memory may be measured by
    QStringList faults;           // wrong results: success with nothing, bad bitmaps, lost saves
    int kind = 15;                // the ImageKind the load (or else the probe) found; 15 none
};

// tempDir must exist and be writable; the saves go there and are removed again. A picture above
// saveMaxPixels (when that is above 0) is not saved.
FileResult SweepFile(const QString& path, const QString& tempDir, long long saveMaxPixels = 0);

// Files the suites mark as corrupt, which a reader must not accept as a picture.
bool MustBeRejected(const QString& path);

} // namespace sweep
