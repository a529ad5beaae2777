#include "platform.h"
#include "file_system_path.h"
#include "internal_win32.h"

#include <conio.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <windows.h>
#include <bcrypt.h>

#if defined(_MSC_VER)
#include <corecrt_startup.h>
#elif defined(__MINGW32__)
// MinGW's start-up code expands wildcard patterns in the arguments.
extern "C" {
int _dowildcard = -1;
typedef struct { int newmode; } _startupinfo_wide;
_CRTIMP int __cdecl __wgetmainargs(int*, wchar_t***, wchar_t***, int, _startupinfo_wide*);
}
#endif

namespace platform {

using win32::narrow;
using win32::widen;

namespace {

// Held for good once the console ends the program (win32::sayLast): what
// the batch would say from then on, a tool that the same Ctrl-C ended
// blamed for it and a summary, is never shown.
std::mutex outputLock;

// A console gets the text through the wide interface; a file or pipe gets it
// in the system's ANSI code page.
void write(FILE* stream, DWORD handleId, std::string_view text) {
    HANDLE handle = GetStdHandle(handleId);
    DWORD mode;
    std::wstring wide = widen(text);
    if (GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        DWORD written;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::string bytes = narrow(wide, CP_ACP);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace

std::wstring win32::widen(std::string_view text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string win32::narrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string win32::systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    if (!message.empty()) return narrow(message);
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", code);
    return std::string("error ") + number;
}

// The runtime splits the wide command line and expands wildcard patterns in
// the folder the program was started from (MSVC: linked with wsetargv.obj).
std::vector<std::string_view> arguments(int, char**) {
    int count = 0;
    wchar_t** wide = nullptr;
#if defined(_MSC_VER)
    if (_configure_wide_argv(_crt_argv_expanded_arguments) == 0) {
        count = __argc;
        wide = __wargv;
    }
#else
    wchar_t** environment = nullptr;
    _startupinfo_wide info = {0};
    if (__wgetmainargs(&count, &wide, &environment, _dowildcard, &info) != 0) count = 0;
#endif
    if (!wide) {
        // Never without arguments: that would be the other mode.
        wide = CommandLineToArgvW(GetCommandLineW(), &count);
    }
    static std::vector<std::string> narrowed;
    narrowed.reserve(count > 1 ? count - 1 : 0);
    for (int i = 1; i < count; ++i) narrowed.push_back(narrow(wide[i]));
    return std::vector<std::string_view>(narrowed.begin(), narrowed.end());
}

std::string ownPath() {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return "";
    return narrow(std::wstring_view(buffer, length));
}

char pathSeparator() { return '\\'; }

bool changeDirectory(const std::string& folder) {
    return SetCurrentDirectoryW(widen(folder).c_str()) != 0;
}

// Relative too: C:name (to that drive's current folder) and \name (to the
// current drive).
std::string fullPathIfExists(const std::string& name) {
    std::wstring wide = widen(name);
    if (wide.empty() || std::filesystem::path(wide).is_absolute()) return name;
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return name;
    full.resize(length);
    if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) return name;
    return narrow(full);
}

bool isFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<int64_t> modifiedTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // In 100 ns steps since 1601.
    int64_t since1601 = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
    return (since1601 - 116444736000000000LL) / 10000000;
}

// cmd, the interactive shell, looks in the working directory before the
// search path, and so does findProgram.
void putToolsFolderFirst(const std::string&) {}

// Windows has no signal for it: a write to a closed pipe fails, and that is all.
void ignoreClosedOutput() {}

std::string environmentVariable(const char* name) {
    const wchar_t* value = _wgetenv(widen(name).c_str());
    return value ? narrow(value) : "";
}

std::string homeFolder() { return environmentVariable("USERPROFILE"); }

std::string dataFolder() {
    std::string data = environmentVariable("LOCALAPPDATA");
    return data.empty() ? "" : data + "\\Vantrel";
}

bool inputIsConsole() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool outputIsConsole() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool redirectedOutputHoldsBlocks() { return false; }

void sleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

Result<std::string> secureRandomBytes(size_t count) {
    std::string bytes(count, '\0');
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(count),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return {{}, "the system's random source could not be read"};
    return {std::move(bytes)};
}

void setTitle(const std::string& title) { SetConsoleTitleW(widen(title).c_str()); }

// Green on black, black on bright white, and back to the console's own
// colours, as they were before the first change (light grey on black when
// they cannot be read).
void setTextColor(TextColor color) {
    static WORD own = [] {
        CONSOLE_SCREEN_BUFFER_INFO info;
        return GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) ? info.wAttributes : WORD{7};
    }();
    constexpr WORD blackOnWhite = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE | BACKGROUND_INTENSITY;
    std::fflush(stdout);
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), color == TextColor::Green          ? WORD{2}
                                                             : color == TextColor::BlackOnWhite ? blackOnWhite
                                                                                                : own);
}

void print(std::string_view text) {
    std::lock_guard<std::mutex> hold(outputLock);
    write(stdout, STD_OUTPUT_HANDLE, text);
}

void printError(std::string_view text) {
    std::lock_guard<std::mutex> hold(outputLock);
    std::fflush(stdout);
    write(stderr, STD_ERROR_HANDLE, text);
}

void win32::sayLast(std::string_view text) {
    outputLock.lock();  // never given back: the process ends holding it
    write(stdout, STD_OUTPUT_HANDLE, text);
    std::fflush(stdout);
}

int readKey() {
    std::fflush(stdout);
    // The console's own single-key read: no Enter, no echo.
    if (inputIsConsole()) return _getch();
    return std::getchar();
}

void discardTypedKeys() {
    if (!inputIsConsole()) return;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Wine's console takes in what was typed only once asked for input, and
    // a key may come in after an event already waiting: emptied until no
    // input has come for 300 ms (2 s at most, for a key held down).
    for (DWORD start = GetTickCount(); GetTickCount() - start < 2000;) {
        if (WaitForSingleObject(input, 300) != WAIT_OBJECT_0) break;
        FlushConsoleInputBuffer(input);
    }
}

bool readLine(std::string& line) {
    std::fflush(stdout);
    line.clear();
    if (inputIsConsole()) {
        // The console gives what was typed as UTF-16, whatever its code page.
        wchar_t buffer[512];
        DWORD read = 0;
        std::wstring wide;
        while (ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), buffer, 512, &read, nullptr) && read > 0) {
            wide.append(buffer, read);
            if (wide.back() == L'\n') break;
        }
        if (wide.empty()) return false;
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r')) wide.pop_back();
        line = narrow(wide);
        return true;
    }
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || !line.empty();
}

std::filesystem::path fileSystemPath(const std::string& path) { return std::filesystem::path(widen(path)); }

std::string pathIn(const std::string& folder, const std::string& name) {
    std::string path = folder + "\\" + name;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

const char* toolLineBreak() { return "\r\n"; }

namespace {

bool isProgram(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> split(const std::wstring& text) {
    std::vector<std::wstring> parts;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find(L';', start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A batch file would start through cmd, which reads the arguments anew
// (a file named "a&b.zip" would run b.zip): programs only.
bool startsDirectly(const std::wstring& extension) {
    return _wcsicmp(extension.c_str(), L".exe") == 0 || _wcsicmp(extension.c_str(), L".com") == 0;
}

// The name as it stands when it has an extension, else with each of
// PATHEXT's in turn that names a program.
std::wstring withExtension(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder.empty() ? name : folder + (folder.back() == L'\\' ? L"" : L"\\") + name;
    size_t base = name.find_last_of(L"\\/:");
    if (name.find(L'.', base == std::wstring::npos ? 0 : base + 1) != std::wstring::npos)
        return isProgram(path) ? path : L"";
    const wchar_t* listed = _wgetenv(L"PATHEXT");
    for (const std::wstring& extension : split(listed && *listed ? listed : L".COM;.EXE;.BAT;.CMD")) {
        if (startsDirectly(extension) && isProgram(path + extension)) return path + extension;
    }
    return L"";
}

}  // namespace

// As the interactive shell looks: the working directory (the tools folder),
// then PATH.
std::string findProgram(const std::string& name) {
    std::wstring wide = widen(name);
    if (wide.find_first_of(L"\\/:") != std::wstring::npos) return narrow(withExtension(L"", wide));
    std::wstring found = withExtension(L".", wide);
    const wchar_t* path = _wgetenv(L"PATH");
    for (const std::wstring& folder : split(path ? path : L"")) {
        if (!found.empty()) break;
        found = withExtension(folder, wide);
    }
    return narrow(found);
}

std::string toolPath(const std::string& name) {
    std::string found = findProgram(".\\" + name);
    return found.empty() ? ".\\" + name + ".exe" : found;
}

std::vector<std::string> interactiveShell() {
    const wchar_t* named = _wgetenv(L"ComSpec");
    if (named && *named) return {narrow(named)};
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return {narrow(std::wstring(folder, length < MAX_PATH ? length : 0) + L"\\cmd.exe")};
}

}  // namespace platform
