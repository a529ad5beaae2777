// The room left on the disk that holds a folder. Not std::filesystem::space:
// MinGW's asks about the root of the drive, not the disk mounted on the
// folder.
#include "internal_win32.h"
#include "platform.h"

namespace platform {

std::optional<uint64_t> freeSpace(const std::string& folder) {
    // A network share is taken only with a backslash at its end.
    std::wstring name = win32::widen(folder);
    if (name.empty() || name.back() != L'\\') name += L'\\';
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(name.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return static_cast<uint64_t>(available.QuadPart);
}

}  // namespace platform
