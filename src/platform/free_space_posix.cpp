// The room left on the disk that holds a folder.
#include <sys/statvfs.h>

#include "platform.h"

namespace platform {

std::optional<uint64_t> freeSpace(const std::string& folder) {
    struct statvfs disk;
    if (statvfs(folder.c_str(), &disk) != 0) return std::nullopt;
    return static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
}

}  // namespace platform
