// File operations that read the same on every system once the path is the
// system's own.
#include <fstream>

#include "file_system_path.h"
#include "platform.h"

namespace platform {

void removeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(fileSystemPath(folder), error);
}

bool readFile(const std::string& path, std::string& bytes, size_t limit) {
    std::ifstream in(fileSystemPath(path), std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char buffer[65536];
    while (bytes.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (bytes.size() > limit) bytes.resize(limit);
    return !in.bad();
}

}  // namespace platform
