// Locks between the runs of one user: LockFileEx on a file of the user's
// own folder, which Windows gives back when the process ends, however.
#include "internal_win32.h"
#include "platform.h"

namespace platform {

namespace {

constexpr int kRetryEvery = 200;

// Under the user's local application data, which only the user (and the
// system's administrators) may write to; else the user's own temporary
// folder.
Result<std::wstring> lockFolder() {
    std::wstring base;
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local && *local) {
        base = std::wstring(local) + L"\\Vantrel";
    } else {
        wchar_t temporary[MAX_PATH + 1];
        DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
        if (length == 0 || length > MAX_PATH) return {{}, "Windows gives no folder for this program's locks."};
        base = std::wstring(temporary, length) + L"Vantrel";
    }
    std::wstring folder = base + L"\\locks";
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {{}, "Could not make the folder " + win32::narrow(folder) + "."};
    return {folder};
}

}  // namespace

Result<bool> takeRunLock(const std::string& name, RunLock& lock, const std::function<void()>& onWait,
                         int limitMilliseconds) {
    Result<std::wstring> folder = lockFolder();
    if (folder.failure) return {false, folder.failure};
    std::wstring path = folder.value + L"\\" + win32::widen(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {false, "Could not open the lock " + win32::narrow(path) + ": " +
                           win32::systemMessage(GetLastError()) + "."};
    for (int waited = 0;; waited += kRetryEvery) {
        OVERLAPPED at = {};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            lock.handle = reinterpret_cast<intptr_t>(file);
            return {true};
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            std::string why = win32::systemMessage(GetLastError());
            CloseHandle(file);
            return {false, "Could not lock " + win32::narrow(path) + ": " + why + "."};
        }
        if (waited >= limitMilliseconds) break;
        if (waited == 0) onWait();
        Sleep(kRetryEvery);
    }
    CloseHandle(file);
    return {false};
}

void releaseRunLock(RunLock& lock) {
    if (lock.handle == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(lock.handle));  // gives back the lock
    lock.handle = -1;
}

}  // namespace platform
