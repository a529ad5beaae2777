// Every process, started from its argument list (no cmd in between), so
// that it inherits its own standard handles and no other: a tool started
// for one device never holds the pipe of another device's tool open, which
// would keep that device's reader waiting until it ended.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "internal_win32.h"
#include "platform.h"
#include "time_limit.h"

namespace platform {

namespace {

// CreateProcessW takes a command line of at most 32 767 characters, its
// terminating null included.
constexpr size_t kCommandLimit = 32766;

std::atomic<bool> ending{false};
std::mutex processesLock;
std::set<HANDLE> running;

// Only our own output: flushing every stream would wait for the locks of
// pipes that other threads are reading.
void flushOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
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

// The program from its argument list with these standard handles,
// inheriting only them; the process, or nullptr with why. Given a job, the
// process is in it before it can start another.
HANDLE startProgram(const Program& program, HANDLE input, HANDLE output, HANDLE error, HANDLE job,
                    std::string& whyNot) {
    if (ending) return nullptr;
    std::wstring path = win32::widen(program.arguments[0]);
    std::wstring line = win32::widen(windowsCommandLine(program.arguments));
    std::vector<HANDLE> handles = inheritedHandles({input, output, error});
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> memory(size);
    auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        whyNot = win32::systemMessage(GetLastError());
        return nullptr;
    }
    STARTUPINFOEXW info = {};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = input;
    info.StartupInfo.hStdOutput = output;
    info.StartupInfo.hStdError = error;
    // Should Windows refuse the list, the tool still gets its handles, and
    // all others that are inheritable.
    bool listed = !handles.empty() &&
                  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                            handles.size() * sizeof(HANDLE), nullptr, nullptr);
    if (listed) info.lpAttributeList = attributes;
    PROCESS_INFORMATION process = {};
    std::lock_guard<std::mutex> hold(processesLock);
    DWORD flags = (listed ? EXTENDED_STARTUPINFO_PRESENT : 0) | (job ? CREATE_SUSPENDED : 0);
    BOOL started = !ending && CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, !handles.empty(), flags,
                                             nullptr, nullptr, &info.StartupInfo, &process);
    if (!started) whyNot = ending ? "the program is ending" : win32::systemMessage(GetLastError());
    DeleteProcThreadAttributeList(attributes);
    if (!started) return nullptr;
    // Outside the job (where Windows refuses it) the bound still ends the tool.
    if (job) {
        AssignProcessToJobObject(job, process.hProcess);
        ResumeThread(process.hThread);
    }
    CloseHandle(process.hThread);
    running.insert(process.hProcess);
    return process.hProcess;
}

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

// The null device, for the child to write to.
HANDLE nullDevice() {
    return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Handles this start opened, closed once the child has its own copies.
struct OwnHandles {
    std::vector<HANDLE> handles;
    HANDLE keep(HANDLE handle) {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) handles.push_back(handle);
        return handle;
    }
    void close() {
        for (HANDLE handle : handles) CloseHandle(handle);
        handles.clear();
    }
    ~OwnHandles() { close(); }
};

// A job for a tool with a time limit, so that the bound ends what it
// started too. It ends nothing when it is closed, and lets a process that
// asks leave it.
HANDLE jobForTimeLimit(const Program& program) {
    if (program.interactive || program.timeLimitMilliseconds <= 0) return nullptr;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

bool runsProgram(HANDLE process, const std::wstring& program) {
    wchar_t image[32768];
    DWORD size = static_cast<DWORD>(std::size(image));
    return QueryFullProcessImageNameW(process, 0, image, &size) &&
           CompareStringOrdinal(image, static_cast<int>(size), program.c_str(), static_cast<int>(program.size()),
                                TRUE) == CSTR_EQUAL;
}

// Ends the processes of the job but those of the program; whether there
// were any.
bool endOthers(HANDLE job, const std::wstring& program) {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[1023];
    } ids = {};
    ids.list.NumberOfAssignedProcesses = 1024;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return false;
    bool any = false;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
        HANDLE other = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                   static_cast<DWORD>(ids.list.ProcessIdList[i]));
        if (!other) continue;
        if (!runsProgram(other, program)) any = TerminateProcess(other, 1) || any;
        CloseHandle(other);
    }
    return any;
}

// Ends the tool and every process of its job, but those of the tool's own
// program: adb starts its server as a DETACHED_PROCESS that stays in the
// client's job, and the server must outlive the client. Again while any
// remain, since one may be starting another meanwhile (for a second at most).
void endJob(HANDLE job, HANDLE process, const std::wstring& program) {
    TerminateProcess(process, 1);
    for (int round = 0; round < 100 && endOthers(job, program); ++round) Sleep(10);
}

std::wstring fullPath(const std::string& path) {
    std::wstring wide = win32::widen(path);
    std::wstring full(32768, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(length < full.size() ? length : 0);
    return full;
}

// How often a reader looks whether the tool has ended, and how long it
// reads on once it has: what a process that the tool left behind writes
// into the inherited pipe is no answer of the tool's.
constexpr DWORD kEndLookMilliseconds = 10;
constexpr DWORD kGraceMilliseconds = 500;

// Raw bytes as they come (a Ctrl-Z in a listed name ends nothing), to the
// end of the pipe or a grace after the end of the process. True when
// onOutput had enough.
bool readAll(HANDLE readEnd, HANDLE process, const std::function<bool(std::string_view)>& onOutput) {
    char buffer[65536];
    DWORD endedAt = 0;
    bool ended = false;
    while (true) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) {
            DWORD count = 0;
            if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &count, nullptr) || count == 0)
                return false;
            if (onOutput(std::string_view(buffer, count))) return true;
        } else if (!ended) {
            ended = WaitForSingleObject(process, kEndLookMilliseconds) == WAIT_OBJECT_0;
            endedAt = GetTickCount();
        } else {
            Sleep(kEndLookMilliseconds);
        }
        if (ended && GetTickCount() - endedAt >= kGraceMilliseconds) return false;
    }
}

}  // namespace

size_t argumentSize(const std::string& argument) {
    return win32::widen(windowsCommandLine({"x", argument})).size() - 1;
}

bool fitsCommandLine(const std::vector<std::string>& arguments) {
    return win32::widen(windowsCommandLine(arguments)).size() <= kCommandLimit;
}

const char* commandLineLimit() { return "Windows allows (32 767 characters)"; }

// The words name a tool as "adb"; it starts by its path, which may be longer.
size_t longestPackedLine() { return kCommandLimit - (MAX_PATH + 2); }

int start(const Program& program, const std::function<bool(std::string_view)>& onOutput, std::string* whyNot) {
    if (program.arguments.empty()) return kNotStarted;
    if (!fitsCommandLine(program.arguments)) return kTooLong;
    flushOutput();
    std::string reason;
    OwnHandles own;
    HANDLE readEnd = nullptr, output = GetStdHandle(STD_OUTPUT_HANDLE);
    switch (program.output) {
        case OutputTo::Console: break;
        case OutputTo::Reader: {
            HANDLE writeEnd;
            if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
                if (whyNot) *whyNot = win32::systemMessage(GetLastError());
                return kNotStarted;
            }
            output = own.keep(writeEnd);
            break;
        }
        case OutputTo::Nowhere: output = own.keep(nullDevice()); break;
    }
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (program.errors == ErrorsTo::Output) error = output;
    if (program.errors == ErrorsTo::Nowhere) error = own.keep(nullDevice());
    HANDLE job = jobForTimeLimit(program);
    HANDLE process = startProgram(program, GetStdHandle(STD_INPUT_HANDLE), output, error, job, reason);
    // Ours closed, the pipe ends when the tool's copy does.
    own.close();
    if (!process) {
        if (readEnd) CloseHandle(readEnd);
        if (job) CloseHandle(job);
        if (whyNot) *whyNot = reason;
        return kNotStarted;
    }
    TimeLimit limit(program.timeLimitMilliseconds, program.clock,
                    [process, job, tool = fullPath(program.arguments[0])] {
                        if (job) endJob(job, process, tool);
                        else TerminateProcess(process, 1);
                    });
    if (readEnd) {
        // adb goes on reading what a phone sends with nobody to take it.
        if (readAll(readEnd, process, onOutput)) TerminateProcess(process, 1);
        CloseHandle(readEnd);
    }
    WaitForSingleObject(process, INFINITE);
    limit.stop();
    if (job) CloseHandle(job);
    int status = waitFor(process);
    // A tool that Ctrl-C ended: the console's handler, which the same
    // Ctrl-C runs in a thread of its own, ends the program (or holds it back
    // for a step under way); nothing of this thread's blames the tool meanwhile.
    if (static_cast<DWORD>(status) == STATUS_CONTROL_C_EXIT) {
        for (int waited = 0; waited < 2000 && !ending && !interruptionWaiting(); waited += 10) Sleep(10);
        if (ending) Sleep(INFINITE);
        win32::toolInterrupted();
    }
    return limit.expired() ? kTimedOut : status;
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
