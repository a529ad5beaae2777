// Private folders for temporary files; the console's handler of
// interruptions (interruptions_win32.cpp) removes them when it ends the
// program.
#include <filesystem>
#include <mutex>
#include <set>

#include "internal_win32.h"
#include "file_system_path.h"
#include "platform.h"

namespace platform {

namespace {

std::mutex foldersLock;
std::set<std::string> folders;  // in use
bool ended = false;             // by the console: no folder is made any more
bool made = false;              // a folder, ever
// Folders are named by a count of the names tried, not by the clock: many
// are made within one of its ticks. A name taken (a folder left by an
// earlier process of the same number) is passed over.
unsigned long long named = 0;

}  // namespace

Result<std::string> makeTemporaryFolder() {
    handleInterruptions();
    wchar_t base[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) return {{}, "Windows gives no folder for temporary files (TMP, TEMP)."};
    std::string shown = win32::narrow(std::wstring_view(base, length));
    DWORD attributes = GetFileAttributesW(base);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {{}, "The folder for temporary files does not exist: " + shown +
                        ". Make it, or set TMP and TEMP to a folder that exists."};
    std::lock_guard<std::mutex> hold(foldersLock);
    if (ended) return {{}, "The program is ending."};
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::wstring folder = std::wstring(base, length) + L"vantrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(named++);
        if (!CreateDirectoryW(folder.c_str(), nullptr)) continue;
        made = true;
        return {*folders.insert(win32::narrow(folder)).first};
    }
    return {{}, "Could not make a temporary folder in " + shown + "."};
}

// The handler removes each folder whole.
std::string temporaryFile(const std::string& folder, size_t number, const std::string& extension) {
    return pathIn(folder, std::to_string(number) + extension);
}

void removeTemporaryFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(foldersLock);
    removeFolder(folder);
    folders.erase(folder);
}

bool win32::temporaryFolderMade() {
    std::lock_guard<std::mutex> hold(foldersLock);
    return made;
}

void win32::removeTemporaryFoldersForGood() {
    std::lock_guard<std::mutex> hold(foldersLock);
    for (const std::string& folder : folders) removeFolder(folder);
    folders.clear();
    ended = true;
}

}  // namespace platform
