// Every process, started through cmd as _wsystem did, but so that it
// inherits its own standard handles and no other: a tool started for one
// device never holds the pipe of another device's tool open, which would
// keep that device's reader waiting until it ended.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <set>
#include <vector>

#include "internal_win32.h"
#include "platform.h"

namespace platform {

namespace {

// cmd takes a command of at most 8191 characters.
constexpr size_t kCommandLimit = 8191;

std::atomic<bool> ending{false};
std::mutex processesLock;
std::set<HANDLE> running;

// Only our own output: flushing every stream would wait for the locks of
// pipes that other threads are reading.
void flushOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
}

std::wstring interpreter() {
    const wchar_t* named = _wgetenv(L"ComSpec");
    if (named && *named) return named;
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length < MAX_PATH ? length : 0) + L"\\cmd.exe";
}

// The handles for the child, each once and inheritable. Console handles of
// Windows 7 (pseudo handles, the low two bits set) are no kernel handles:
// they cannot be listed, and the child reaches the console without them.
std::vector<HANDLE> inheritedHandles(std::initializer_list<HANDLE> handles) {
    std::vector<HANDLE> list;
    for (HANDLE handle : handles) {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
        if ((reinterpret_cast<ULONG_PTR>(handle) & 3) == 3) continue;
        if (std::find(list.begin(), list.end(), handle) != list.end()) continue;
        if (SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) list.push_back(handle);
    }
    return list;
}

// "cmd /c COMMAND" with these standard handles, inheriting only them; the
// process, or nullptr when it could not be started.
HANDLE startInterpreter(const std::string& commandLine, HANDLE input, HANDLE output, HANDLE error) {
    if (ending) return nullptr;
    std::wstring program = interpreter();
    std::wstring line = (program.find(L' ') == std::wstring::npos ? program : L"\"" + program + L"\"") + L" /c " +
                        win32::widen(commandLine);
    std::vector<HANDLE> handles = inheritedHandles({input, output, error});
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> memory(size);
    auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return nullptr;
    STARTUPINFOEXW info = {};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = input;
    info.StartupInfo.hStdOutput = output;
    info.StartupInfo.hStdError = error;
    // Should Windows refuse the list, the tool still gets its handles, and
    // all others that are inheritable, as _wsystem gave them.
    bool listed = !handles.empty() &&
                  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                            handles.size() * sizeof(HANDLE), nullptr, nullptr);
    if (listed) info.lpAttributeList = attributes;
    PROCESS_INFORMATION process = {};
    std::lock_guard<std::mutex> hold(processesLock);
    BOOL started = !ending && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, !handles.empty(),
                                             listed ? EXTENDED_STARTUPINFO_PRESENT : 0, nullptr, nullptr,
                                             &info.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
    if (!started) return nullptr;
    CloseHandle(process.hThread);
    running.insert(process.hProcess);
    return process.hProcess;
}

// The exit status as _wsystem gave it: cmd's own (9009: no such command).
int waitFor(HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    {
        std::lock_guard<std::mutex> hold(processesLock);
        running.erase(process);
    }
    CloseHandle(process);
    return static_cast<int>(status);
}

}  // namespace

bool fitsCommandLine(const std::string& commandLine) { return win32::widen(commandLine).size() <= kCommandLimit; }
const char* commandLineLimit() { return "Windows allows (8191 characters)"; }

int run(const std::string& commandLine) {
    if (!fitsCommandLine(commandLine)) return kTooLong;
    flushOutput();
    HANDLE process = startInterpreter(commandLine, GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                      GetStdHandle(STD_ERROR_HANDLE));
    return process ? waitFor(process) : kNotStarted;
}

int readOutput(const std::string& commandLine, const std::function<bool(std::string_view)>& onOutput) {
    if (!fitsCommandLine(commandLine)) return kTooLong;
    flushOutput();
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return kNotStarted;
    HANDLE process = startInterpreter(commandLine, GetStdHandle(STD_INPUT_HANDLE), writeEnd,
                                      GetStdHandle(STD_ERROR_HANDLE));
    // Ours closed, the pipe ends when the tool's copy does.
    CloseHandle(writeEnd);
    if (!process) {
        CloseHandle(readEnd);
        return kNotStarted;
    }
    // Raw bytes as they come: a Ctrl-Z in a listed name ends nothing.
    char buffer[65536];
    DWORD count;
    bool enough = false;
    while (!enough && ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        enough = onOutput(std::string_view(buffer, count));
    }
    // adb goes on reading what a phone sends with nobody to take it.
    if (enough) TerminateProcess(process, 1);
    CloseHandle(readEnd);
    return waitFor(process);
}

void win32::stopStartingProcesses() {
    std::lock_guard<std::mutex> hold(processesLock);
    ending = true;
}

void win32::waitForRunningProcesses(DWORD milliseconds) {
    std::vector<HANDLE> copies;
    {
        std::lock_guard<std::mutex> hold(processesLock);
        for (HANDLE process : running) {
            HANDLE copy;
            if (DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0))
                copies.push_back(copy);
        }
    }
    DWORD until = GetTickCount() + milliseconds;
    for (HANDLE copy : copies) {
        DWORD now = GetTickCount();
        WaitForSingleObject(copy, until > now ? until - now : 0);
        CloseHandle(copy);
    }
}

}  // namespace platform
