#pragma once
// Which version of a database file is on disk: the file itself (device and
// inode, so a store replaced by another file counts as changed) and the change
// counter that the database engine bumps in the file's header at every
// committed write, by any process.

#include "platform/files/files.h"

#include <cstdint>
#include <optional>

namespace wl {

struct DatabaseFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t changeCounter = 0;
    bool operator==(const DatabaseFileStamp&) const = default;
};

// The stamp of the file as it is now; nothing when it is missing, cannot be
// read, or is no database file.
std::optional<DatabaseFileStamp> ReadDatabaseFileStamp(const FolderItem& file);

} // namespace wl
