#pragma once
// What a load found out about the shown file; the status line, the commands and the conversion
// read it. A new record is cleared.
#include "imaging/Crde96.h"

#include <QString>

namespace imaging {

struct TImageFileInfo {
    QString FileName; // full path of the file that was loaded
    ImageKind Kind = ikNone;
    int Bits = 0;               // bits per pixel; 24 for kinds shown without the codec
    QString Description;        // the probe's description (TIFF: the compression's name)
    QString FormatName;         // "BMP", "JPEG", ... or the upper-case extension
    int PageCount = 0;          // pages of a TIFF file
    int PageNumber = 0;         // the TIFF page asked for, from 0
    bool Truncated = false;     // the file ended early: the picture shows what it held
    bool ProfileBroken = false; // its colour profile is unusable: the pixels show as stored
    QString LoadError;          // why the last load of FileName failed; empty after a success

    // Empties what a load fills; the page facts stay, the page commands keep their number.
    void Clear();
    bool IsEmpty() const { return Kind == ikNone; }
    // 2 to the power of Bits, 0 for no depth; saturates rather than overflow for absurd depths.
    qint64 Colors() const;
    // The extension of FileName in upper case, without the dot ("" without one).
    QString ExtensionText() const;
};

} // namespace imaging
