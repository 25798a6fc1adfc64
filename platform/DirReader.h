#pragma once
// Folder enumeration for the browser: one readdir pass with one statx per entry, and the classic
// attribute bits derived from Linux file facts (hidden: leading "."; read-only: the user may not
// write it; system: neither regular file nor folder; archive: every regular file).
#include "platform/FileNames.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace platform {

// Opens the file for reading by its own bytes (QFile::open(ReadOnly) cannot reach a name that is
// no UTF-8); false when it cannot, with the reason in error.
bool OpenForReading(QFile& file, const QString& path, QString* error = nullptr);

inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrTemporary = 0x100;

struct DirEntry {
    std::string_view name; // bytes as stored on disk; "." and ".." included
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0; // nanoseconds since 1970-01-01 UTC
};

enum class DirDetail {
    Full,     // size, time and every attribute (one statx per entry)
    TypeOnly, // folder or not, hidden; statx only where readdir cannot tell the type
};

// Calls fn for every entry in the order the file system returns them; fn returns false to stop.
// False when the folder cannot be opened (missing, no access, not a folder).
bool ReadDir(const QString& folder, DirDetail detail, const std::function<bool(const DirEntry&)>& fn);

// How ReadDirBatches hands the entries over: the first batch small, so that a list shows rows
// soon, then bigger ones. onNames learns how many names have been read so far, every thousand
// or so, and once more with complete set before the first batch; cancel, when set, ends the read
// early (a newer one replaces it).
struct TDirBatches {
    size_t firstBatch = SIZE_MAX;
    size_t batchSize = SIZE_MAX;
    std::function<void(size_t count, bool complete)> onNames;
    const std::atomic<bool>* cancel = nullptr;
};

// As ReadDir, in batches in the file system's order; fn returns false to stop. A cancelled read
// still returns true: the folder could be read.
bool ReadDirBatches(const QString& folder, DirDetail detail, const TDirBatches& how,
                    const std::function<bool(std::span<const DirEntry>)>& fn);

// Attribute bits of one path (follows links); 0 when it does not exist.
std::uint32_t PathAttributes(const QString& path);

// Gives an entry of a folder another name in the same folder, never replacing an entry that
// already has that name (also not one created at the same moment by another program). Returns 0,
// or the errno value of the failure: EEXIST when the new name is taken.
int RenameInFolder(const QString& folder, const QString& from, const QString& to);

} // namespace platform
