// For the file operations that both systems share: a UTF-8 path as the
// system's own path.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

std::filesystem::path fileSystemPath(const std::string& path);

}  // namespace platform
