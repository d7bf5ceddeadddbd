/*
 * Identifies which version of a database file is on disk. It opens the file read-only and requires
 * a regular file whose first 16 bytes match the SQLite magic. It then takes the device and inode
 * from fstat and the change counter from bytes 24 to 27 of the header.
 */
#include "platform/store/database_stamp.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wl {

namespace {

constexpr char kMagic[] = "SQLite format 3"; // with its NUL, the header's first 16 bytes
constexpr std::size_t kCounterOffset = 24;

} // namespace

std::optional<DatabaseFileStamp> ReadDatabaseFileStamp(const FolderItem& file)
{
    const int fd = ::open(file.NativePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::array<unsigned char, kCounterOffset + 4> header{};
    // A failed stat, a file that is not regular, or a file shorter than 28 bytes gives no stamp.
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
    ::close(fd);
    if (!read || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    DatabaseFileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    // Big-endian in the file.
    for (std::size_t i = 0; i < 4; ++i)
        stamp.changeCounter = (stamp.changeCounter << 8) | header[kCounterOffset + i];
    return stamp;
}

} // namespace wl
