// The shortcut in the Send To menu, made through the shell's own link object
// so that Explorer reads it as it reads any other.
#include "platform.h"
#include "internal_win32.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace platform {

using win32::narrow;
using win32::systemMessage;
using win32::widen;

namespace {

// Initializes COM for this one save and uninitializes it before returning. An empty Failure means
// the link was written.
Failure saveShortcut(const std::wstring& path, const std::wstring& target) {
    HRESULT status = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(status)) return "the shell's objects cannot be used (" + systemMessage(status) + ")";
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    status = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link));
    // Each step runs only while status is still a success, so the HRESULT that is reported is the
    // first one that failed.
    if (SUCCEEDED(status)) status = link->SetPath(target.c_str());
    if (SUCCEEDED(status)) status = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(status)) status = file->Save(path.c_str(), TRUE);
    // Both interfaces are released before CoUninitialize. A pointer that a failed step left null
    // is skipped.
    if (file) file->Release();
    if (link) link->Release();
    CoUninitialize();
    if (FAILED(status)) return narrow(path) + " cannot be written: " + systemMessage(status);
    return {};
}

}  // namespace

// With present true, the link is saved even when one is already found. With false, only an
// existing link is deleted, so removing a missing shortcut is no failure.
SendToShortcut placeSendToShortcut(const std::string& name, const std::string& target, bool present) {
    SendToShortcut shortcut;
    // Set first, so that a failure below still reports that this system has the menu.
    shortcut.menu = true;
    wchar_t* folder = nullptr;
    // Made when missing for a new shortcut; only named for one to remove.
    DWORD flags = present ? KF_FLAG_CREATE : KF_FLAG_DONT_VERIFY;
    HRESULT status = SHGetKnownFolderPath(FOLDERID_SendTo, flags, nullptr, &folder);
    std::wstring path = SUCCEEDED(status) ? std::wstring(folder) + L"\\" + widen(name) + L".lnk" : L"";
    CoTaskMemFree(folder);
    if (FAILED(status)) {
        shortcut.failure = "Windows names no Send To folder for this user (" + systemMessage(status) + ")";
        return shortcut;
    }
    shortcut.path = narrow(path);
    // Read before any change, so found tells whether a shortcut existed beforehand.
    shortcut.found = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (present) {
        shortcut.failure = target.empty() ? Failure("this program's own path cannot be read")
                                          : saveShortcut(path, widen(target));
    } else if (shortcut.found && !DeleteFileW(path.c_str())) {
        shortcut.failure = shortcut.path + " cannot be deleted: " + systemMessage(GetLastError());
    }
    return shortcut;
}

}  // namespace platform
