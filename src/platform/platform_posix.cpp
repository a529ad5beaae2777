#include "platform.h"
#include "ending_posix.h"
#include "file_system_path.h"
#include "time_limit.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <pwd.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/random.h>
#endif
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace platform {

namespace {

// Only our own output: flushing every stream would wait for the locks of
// pipes that other threads are reading.
void flushOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
}

bool isTerminal() { return isatty(STDOUT_FILENO) == 1; }

// The terminal as it was before a single-key read, for the signal handler.
struct termios cookedTerminal;
volatile sig_atomic_t terminalChanged = 0;

// The process groups of the tools that run, each in a group of its own: the
// terminal's Ctrl-C reaches the program alone, which passes it on. Slots
// that a signal handler reads; 0 is free.
std::atomic<pid_t> toolGroups[1024];

void addToolGroup(pid_t group) {
    for (std::atomic<pid_t>& slot : toolGroups) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, group)) return;
    }
}

void removeToolGroup(pid_t group) {
    for (std::atomic<pid_t>& slot : toolGroups) {
        pid_t held = group;
        if (slot.compare_exchange_strong(held, 0)) return;
    }
}

}  // namespace

namespace {

void signalToolGroups(int sig) {
    for (std::atomic<pid_t>& slot : toolGroups) {
        pid_t group = slot.load();
        if (group != 0) kill(-group, sig);
    }
}

// Each group's first tool has ended, whether reaped yet or not.
bool toolGroupsEnded() {
    for (std::atomic<pid_t>& slot : toolGroups) {
        pid_t group = slot.load();
        siginfo_t ended = {};
        if (group != 0 && waitid(P_PID, static_cast<id_t>(group), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == 0)
            return false;
    }
    return true;
}

bool toolGroupsEndWithin(int milliseconds) {
    const struct timespec nap = {0, 10 * 1000 * 1000};
    for (int waited = 0; !toolGroupsEnded(); waited += 10) {
        if (waited >= milliseconds) return false;
        nanosleep(&nap, nullptr);
    }
    return true;
}

}  // namespace

void posix::endToolGroups(int sig) {
    signalToolGroups(sig);
    if (toolGroupsEndWithin(1000)) return;
    signalToolGroups(SIGKILL);
    toolGroupsEndWithin(1000);
}

namespace {

// A tool that Ctrl-C or Ctrl-\ stopped stops the whole batch the same way.
int statusOf(int status) {
    if (status == -1) return kNotStarted;
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGINT || sig == SIGQUIT) posix::stopByToolSignal(sig);
        return 128 + sig;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotStarted;
}

// Non-canonical and unechoed for this one read, so any key counts at once.
int readKeyRaw() {
    handleInterruptions();
    struct termios raw = cookedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Before the prompt shows: a key typed once it is seen is never echoed.
    terminalChanged = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::fflush(stdout);
    // All the bytes of the key at once: an arrow key's sequence stays out of
    // the shell's input.
    unsigned char key[64];
    ssize_t count;
    do {
        count = read(STDIN_FILENO, key, sizeof key);
    } while (count < 0 && errno == EINTR);
    posix::restoreTerminalNow();
    return count > 0 ? key[0] : EOF;
}

}  // namespace

void posix::restoreTerminalNow() {
    if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &cookedTerminal);
    terminalChanged = 0;
}

std::vector<std::string_view> arguments(int argc, char** argv) {
    return std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ownPath() {
#ifdef __APPLE__
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string raw(size, '\0');
    if (_NSGetExecutablePath(raw.data(), &size) != 0) return "";
    char* resolved = realpath(raw.c_str(), nullptr);
#else
    char* resolved = realpath("/proc/self/exe", nullptr);
#endif
    if (!resolved) return "";
    std::string path = resolved;
    std::free(resolved);
    return path;
}

char pathSeparator() { return '/'; }

bool changeDirectory(const std::string& folder) { return chdir(folder.c_str()) == 0; }

// Not normalized: "link/.." must still mean what the kernel makes of it.
std::string fullPathIfExists(const std::string& name) {
    struct stat info;
    if (name.empty() || name[0] == '/' || stat(name.c_str(), &info) != 0) return name;
    char* folder = getcwd(nullptr, 0);
    if (!folder) return name;
    std::string full = folder;
    std::free(folder);
    return (full.back() == '/' ? full : full + "/") + name;
}

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<int64_t> modifiedTime(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<int64_t>(info.st_mtime);
}

void putToolsFolderFirst(const std::string& folder) {
    const char* old = std::getenv("PATH");
    std::string path = folder;
    if (old && *old) path += std::string(":") + old;
    setenv("PATH", path.c_str(), 1);
}

// SIGPIPE caught rather than ignored, so that every tool starts with the
// default, as from a shell (the interactive one too). adb, which writes to
// the console itself, ignores it on its own and goes on; 7-Zip, whose pipe
// we stop reading early, ends at its next write.
void ignoreClosedOutput() {
    struct sigaction quiet = {};
    quiet.sa_handler = [](int) {};
    quiet.sa_flags = SA_RESTART;
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGPIPE, &quiet, nullptr);
}

std::string environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeFolder() {
    std::string home = environmentVariable("HOME");
    if (!home.empty()) return home;
    const struct passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

// A relative XDG_DATA_HOME is to be ignored.
std::string dataFolder() {
    std::string data = environmentVariable("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        std::string home = homeFolder();
        if (home.empty()) return "";
        data = home + "/.local/share";
    }
    return data + "/vantrel";
}

bool inputIsConsole() { return isatty(STDIN_FILENO) == 1; }

bool outputIsConsole() { return isTerminal(); }

bool redirectedOutputHoldsBlocks() { return true; }

Result<std::string> secureRandomBytes(size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
#ifdef __linux__
    while (got < count) {
        ssize_t filled = getrandom(bytes.data() + got, count - got, 0);
        if (filled < 0 && errno == EINTR) continue;
        if (filled <= 0) break;
        got += static_cast<size_t>(filled);
    }
#endif
    // Without getrandom (an old kernel, another system): the device.
    if (got < count) {
        FILE* device = std::fopen("/dev/urandom", "rb");
        if (device) {
            got += std::fread(bytes.data() + got, 1, count - got, device);
            std::fclose(device);
        }
    }
    if (got < count) return {{}, "the system's random source could not be read"};
    return {std::move(bytes)};
}

void sleepMilliseconds(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

void setTitle(const std::string& title) {
    if (isTerminal()) print("\x1b]0;" + title + "\x07");
}

void setTextColor(TextColor color) {
    if (!isTerminal()) return;
    print(color == TextColor::Green ? "\x1b[32m" : color == TextColor::BlackOnWhite ? "\x1b[30;47m" : "\x1b[0m");
}

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void printError(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int readKey() {
    if (!inputIsConsole() || tcgetattr(STDIN_FILENO, &cookedTerminal) != 0) {
        std::fflush(stdout);
        return std::getchar();
    }
    return readKeyRaw();
}

void discardTypedKeys() {
    if (inputIsConsole()) tcflush(STDIN_FILENO, TCIFLUSH);
}

bool readLine(std::string& line) {
    std::fflush(stdout);
    line.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || !line.empty();
}

// Linux takes at most 128 KiB for one argument; the program keeps every
// command line within that.
size_t argumentSize(const std::string& argument) { return argument.size() + 1; }

bool fitsCommandLine(const std::vector<std::string>& arguments) {
    size_t size = 0;
    for (const std::string& argument : arguments) size += argumentSize(argument);
    return size <= 128 * 1024;
}

const char* commandLineLimit() { return "the system allows (128 KiB)"; }

// Half of what fitsCommandLine lets through: a packed line never nears it.
size_t longestPackedLine() { return 65536; }

namespace {

// The child's standard output and errors, as the program asks for them.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // writeEnd: the pipe's end for OutputTo::Reader.
    void arrange(const Program& program, int writeEnd) {
        switch (program.output) {
            case OutputTo::Console: break;
            case OutputTo::Reader: posix_spawn_file_actions_adddup2(&actions_, writeEnd, STDOUT_FILENO); break;
            case OutputTo::Nowhere: toNullDevice(STDOUT_FILENO); break;
        }
        if (program.errors == ErrorsTo::Output)
            posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
        else if (program.errors == ErrorsTo::Nowhere)
            toNullDevice(STDERR_FILENO);
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    void toNullDevice(int descriptor) {
        posix_spawn_file_actions_addopen(&actions_, descriptor, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_t actions_;
};

// Both ends closed on exec. macOS has no pipe2: there another device's
// thread may start a tool between the two calls.
bool makePipe(int ends[2]) {
#ifdef __APPLE__
    if (pipe(ends) != 0) return false;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
#else
    return pipe2(ends, O_CLOEXEC) == 0;
#endif
}

// Whether the child has ended; it is left to be reaped.
bool hasEnded(pid_t child) {
    siginfo_t ended = {};
    return waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0;
}

// How often an idle reader looks whether the tool has ended, and how long
// it reads on once it has: what a process that the tool left behind writes
// into the inherited pipe is no answer of the tool's.
constexpr auto kEndLook = std::chrono::milliseconds(100);
constexpr auto kGrace = std::chrono::milliseconds(500);

// Straight from the pipe: what the program wrote so far, without waiting
// for a buffer to fill; to the end of the pipe, or a grace after the end of
// the child. True when onOutput had enough.
bool readAll(int readEnd, pid_t child, const std::function<bool(std::string_view)>& onOutput) {
    using Clock = std::chrono::steady_clock;
    char buffer[65536];
    // The next look, then the end of the grace.
    Clock::time_point next = Clock::now() + kEndLook;
    bool ended = false;
    while (true) {
        Clock::time_point now = Clock::now();
        if (now >= next) {
            if (ended) return false;
            ended = hasEnded(child);
            next = now + (ended ? kGrace : kEndLook);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
        struct pollfd ready = {readEnd, POLLIN, 0};
        int polled = poll(&ready, 1, static_cast<int>(wait.count()) + 1);
        if (polled < 0 && errno != EINTR) return false;
        if (polled <= 0) continue;
        ssize_t count = read(readEnd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        if (onOutput(std::string_view(buffer, static_cast<size_t>(count)))) return true;
    }
}

// A tool starts in a process group of its own, so that a bound ends it with
// all it started; the interactive shell stays in the program's, in the
// terminal's foreground.
class SpawnAttributes {
public:
    // A tool of its own group starts with the signal mask the thread had
    // before the step that starts it.
    SpawnAttributes(bool ownGroup, const sigset_t& mask) {
        posix_spawnattr_init(&attributes_);
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attributes_, 0);
            posix_spawnattr_setsigmask(&attributes_, &mask);
            posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
        }
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return kNotStarted;
    }
    return statusOf(status);
}

}  // namespace

int start(const Program& program, const std::function<bool(std::string_view)>& onOutput, std::string* whyNot) {
    if (!fitsCommandLine(program.arguments)) return kTooLong;
    flushOutput();
    // Both ends closed in every child: a tool started for one device never
    // holds another device's pipe open.
    int ends[2] = {-1, -1};
    bool reading = program.output == OutputTo::Reader;
    if (reading && !makePipe(ends)) {
        if (whyNot) *whyNot = std::strerror(errno);
        return kNotStarted;
    }
    FileActions actions;
    actions.arrange(program, ends[1]);
    std::vector<char*> argv;
    for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    bool ownGroup = !program.interactive;
    // A tool outside the terminal's foreground is ended by the program's
    // handlers of Ctrl-C and the like, which are there from its start on.
    if (ownGroup) handleInterruptions();
    pid_t child;
    int error;
    {
        std::optional<posix::StepBegun> step;
        if (ownGroup) step.emplace();
        sigset_t none;
        sigemptyset(&none);
        SpawnAttributes attributes(ownGroup, step ? step->maskBefore() : none);
        error = posix_spawn(&child, argv[0], actions.get(), attributes.get(), argv.data(), environ);
        if (error == 0 && ownGroup) addToolGroup(child);
    }
    if (reading) close(ends[1]);
    if (error != 0) {
        if (reading) close(ends[0]);
        if (whyNot) *whyNot = std::strerror(error);
        return kNotStarted;
    }
    // An adb server that the tool started has a session of its own (adb
    // calls setsid), so it outlives its group.
    TimeLimit limit(program.timeLimitMilliseconds, program.clock, [child, ownGroup] {
        kill(ownGroup ? -child : child, SIGKILL);
    });
    if (reading) {
        // adb goes on reading what a phone sends with nobody to take it.
        if (readAll(ends[0], child, onOutput)) kill(child, SIGKILL);
        close(ends[0]);
    }
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    limit.stop();
    if (ownGroup) removeToolGroup(child);
    int status = waitFor(child);
    return limit.expired() ? kTimedOut : status;
}

namespace {

bool isProgram(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The tools folder leads PATH from start-up on (putToolsFolderFirst).
std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return isProgram(name) ? name : "";
    std::string folders = environmentVariable("PATH");
    for (size_t start = 0; start <= folders.size();) {
        size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        std::string path = folder + "/" + name;
        if (isProgram(path)) return path;
    }
    return "";
}

std::string toolPath(const std::string& name) { return "./" + name; }

std::vector<std::string> interactiveShell() {
    std::string shell = environmentVariable("SHELL");
    return {shell.empty() ? "/bin/sh" : shell};
}

std::filesystem::path fileSystemPath(const std::string& path) { return std::filesystem::path(path); }

std::string pathIn(const std::string& folder, const std::string& name) { return folder + "/" + name; }

const char* toolLineBreak() { return "\n"; }

}  // namespace platform
