// File operations that read the same on every system once the path is the
// system's own.
#include <cerrno>
#include <cstring>
#include <fstream>

#include "file_system_path.h"
#include "platform.h"

namespace platform {

bool exists(const std::string& path) {
    std::error_code error;
    // An empty path is never asked of the system, and an error while checking counts as not
    // existing.
    return !path.empty() && std::filesystem::exists(fileSystemPath(path), error);
}

Result<uint64_t> readableFileSize(const std::string& path) {
    std::error_code error;
    std::filesystem::path file = fileSystemPath(path);
    std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) return {0, error.message()};
    if (std::filesystem::is_directory(status)) return {0, "it is a folder"};
    // errno is cleared first so that only a failure of this open names its reason; otherwise a
    // generic phrase is given.
    errno = 0;
    if (!std::ifstream(file, std::ios::binary)) return {0, errno ? std::strerror(errno) : "it cannot be opened"};
    uint64_t size = std::filesystem::file_size(file, error);
    if (error) return {0, error.message()};
    return size;
}

Failure readPieces(const std::string& path, const std::function<void(std::string_view)>& onPiece) {
    std::ifstream in(fileSystemPath(path), std::ios::binary);
    if (!in) return "it cannot be opened";
    char buffer[65536];
    // The last, short piece is still handed on: read fails at the end but gcount gives what it did
    // read, and only the next read gives zero.
    while (in.read(buffer, sizeof buffer).gcount() > 0) {
        onPiece(std::string_view(buffer, static_cast<size_t>(in.gcount())));
    }
    // Reaching the end sets failbit and eofbit, not badbit, so only a real read error fails here.
    if (in.bad()) return "reading it failed";
    return {};
}

void removeFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::remove_all(fileSystemPath(folder), error);
}

Failure makeFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(fileSystemPath(folder), error);
    if (error) return "the folder " + folder + " could not be made (" + error.message() + ")";
    return {};
}

Failure replaceFolder(const std::string& from, const std::string& to) {
    std::error_code error;
    // A missing target is no error for remove_all, so the rename still runs; it runs only when the
    // removal succeeded.
    std::filesystem::remove_all(fileSystemPath(to), error);
    if (!error) std::filesystem::rename(fileSystemPath(from), fileSystemPath(to), error);
    if (error) return "the folder " + to + " could not be put in place (" + error.message() + ")";
    return {};
}

Result<std::string> readFile(const std::string& path, size_t limit) {
    Result<std::string> file;
    std::ifstream in(fileSystemPath(path), std::ios::binary);
    char buffer[65536];
    while (in && file.value.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0) {
        file.value.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (file.value.size() > limit) file.value.resize(limit);
    if (!in.is_open() || in.bad()) return {{}, "Could not read " + path + "."};
    return file;
}

Failure writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(fileSystemPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed final flush count as a failed write.
    out.close();
    if (!out) return "Could not write " + path + ".";
    return {};
}

std::ofstream createFile(const std::string& path) {
    return std::ofstream(fileSystemPath(path), std::ios::binary | std::ios::trunc);
}

std::optional<uint64_t> fileSize(const std::string& path) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(fileSystemPath(path), error);
    if (error) return std::nullopt;
    return static_cast<uint64_t>(size);
}

}  // namespace platform
