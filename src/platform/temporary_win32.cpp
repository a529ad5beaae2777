// Private folders for temporary files, and their removal when the console
// ends the program: Ctrl-C, Ctrl-Break and the closing of its window call a
// handler on a thread of its own, before the process ends.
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
// Folders are named by a count of the names tried, not by the clock: many
// are made within one of its ticks. A name taken (a folder left by an
// earlier process of the same number) is passed over.
unsigned long long named = 0;

// The tools got the same event and end too; a file that one still holds
// open cannot be removed, so they are given a moment first. Windows allows
// a closing window 5 seconds. The batch says nothing more: a tool that the
// event ended has not failed, and no summary follows.
BOOL WINAPI removeFoldersAndEnd(DWORD event) {
    win32::stopStartingProcesses();
    win32::sayLast(event == CTRL_C_EVENT       ? "\nThe batch was stopped by Ctrl-C.\n"
                   : event == CTRL_BREAK_EVENT ? "\nThe batch was stopped by Ctrl-Break.\n"
                                               : "");
    win32::waitForRunningProcesses(2000);
    {
        std::lock_guard<std::mutex> hold(foldersLock);
        for (const std::string& folder : folders) removeFolder(folder);
        folders.clear();
        ended = true;
    }
    // With the status the system's own handler gives (Wine's gives 0).
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

Result<std::string> makeTemporaryFolder() {
    static std::once_flag once;
    std::call_once(once, [] { SetConsoleCtrlHandler(removeFoldersAndEnd, TRUE); });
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
        if (CreateDirectoryW(folder.c_str(), nullptr)) return {*folders.insert(win32::narrow(folder)).first};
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

}  // namespace platform
