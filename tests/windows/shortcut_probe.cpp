// A helper of the Windows tests: reads back what Explorer would. Prints the
// user's Send To folder as the shell names it, then, for each shortcut named
// as an argument, the program it starts (through IShellLinkW), or "-" when
// it cannot be read: one line each, in UTF-8.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

void printLine(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
    std::printf("%s\n", bytes.c_str());
}

std::wstring startedBy(const wchar_t* shortcut) {
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    wchar_t path[32768] = L"-";
    HRESULT status = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
    if (SUCCEEDED(status)) status = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(status)) status = file->Load(shortcut, STGM_READ);
    if (SUCCEEDED(status)) status = link->GetPath(path, 32768, nullptr, SLGP_RAWPATH);
    if (file) file->Release();
    if (link) link->Release();
    return SUCCEEDED(status) ? path : L"-";
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t* folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_SendTo, KF_FLAG_DONT_VERIFY, nullptr, &folder))) return 1;
    printLine(folder);
    CoTaskMemFree(folder);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (int i = 1; i < count; ++i) printLine(startedBy(arguments[i]));
    CoUninitialize();
    return 0;
}
