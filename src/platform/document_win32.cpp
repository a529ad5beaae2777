// A document rewritten whole as work goes on: each version goes to a new
// name and then over the kept one, so the kept one is always whole. The
// console's handler thread takes the same lock, so it renames between two
// versions, never during one.
#include <mutex>
#include <string>

#include "internal_win32.h"
#include "platform.h"

namespace platform {

namespace {

std::mutex documentLock;
std::wstring finalPath, keptPath, newPath;
std::string shownNewPath, shownFinalPath;
bool kept = false;

bool writeWhole(const std::wstring& path, std::string_view bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool whole = true;
    while (whole && !bytes.empty()) {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20)), written = 0;
        whole = WriteFile(file, bytes.data(), piece, &written, nullptr) && written > 0;
        bytes.remove_prefix(written);
    }
    return CloseHandle(file) && whole;
}

bool moveOver(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

void keepDocument(const std::string& path) {
    std::lock_guard<std::mutex> hold(documentLock);
    finalPath = win32::widen(path);
    keptPath = win32::widen(path + kDocumentPart);
    newPath = win32::widen(path + kDocumentNew);
    shownNewPath = path + kDocumentNew;
    shownFinalPath = path;
    kept = true;
}

Failure rewriteDocument(std::string_view bytes) {
    std::lock_guard<std::mutex> hold(documentLock);
    if (!kept) return {};
    if (writeWhole(newPath, bytes) && moveOver(newPath, keptPath)) return {};
    DeleteFileW(newPath.c_str());
    return "Could not write " + shownNewPath + ".";
}

Failure finishDocument() {
    std::lock_guard<std::mutex> hold(documentLock);
    if (!kept) return {};
    kept = false;
    if (moveOver(keptPath, finalPath)) return {};
    DeleteFileW(keptPath.c_str());
    return "Could not write " + shownFinalPath + ".";
}

bool win32::documentKept() {
    std::lock_guard<std::mutex> hold(documentLock);
    return kept;
}

void win32::finishDocumentNow() {
    std::lock_guard<std::mutex> hold(documentLock);
    if (!kept) return;
    kept = false;
    DeleteFileW(newPath.c_str());
    moveOver(keptPath, finalPath);
}

}  // namespace platform
