#include "platform.h"
#include "ending_posix.h"
#include "file_system_path.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
const int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void restoreTerminal() {
    if (terminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &cookedTerminal);
    terminalChanged = 0;
}

// An ending signal still ends the program by that signal, but leaves no
// temporary file behind and the terminal as it found it.
void endBySignal(int sig) {
    posix::removeTemporaryFilesNow();
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Handles each ending signal with endBySignal unless it is ignored; the
// handlers before, into previous when given.
void handleEndingSignals(struct sigaction* previous = nullptr) {
    struct sigaction ending = {}, before;
    ending.sa_handler = endBySignal;
    sigemptyset(&ending.sa_mask);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
        sigaction(kEndingSignals[i], nullptr, &before);
        if (previous) previous[i] = before;
        // A signal that the program was started to ignore stays ignored.
        if (before.sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &ending, nullptr);
    }
}

// system() ignores SIGINT and SIGQUIT while the child runs; when the child
// was stopped by one, stop the whole batch the same way.
int statusOf(int status) {
    if (status == -1) return kNotStarted;
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGINT || sig == SIGQUIT) {
            flushOutput();
            endBySignal(sig);
        }
        return 128 + sig;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kNotStarted;
}

// Non-canonical and unechoed for this one read, so any key counts at once.
int readKeyRaw() {
    struct sigaction previous[std::size(kEndingSignals)];
    handleEndingSignals(previous);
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
    restoreTerminal();
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
    return count > 0 ? key[0] : EOF;
}

}  // namespace

void posix::cleanUpOnEndingSignals() {
    static std::once_flag once;
    std::call_once(once, [] { handleEndingSignals(); });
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

bool inputIsConsole() { return isatty(STDIN_FILENO) == 1; }

void sleepMilliseconds(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

void setTitle(const std::string& title) {
    if (isTerminal()) print("\x1b]0;" + title + "\x07");
}

void setTextColor(TextColor color) {
    if (!isTerminal()) return;
    print(color == TextColor::Green ? "\x1b[32m" : "\x1b[0m");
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

// Linux takes one argument, the line that sh -c runs, of at most 128 KiB.
bool fitsCommandLine(const std::string& commandLine) { return commandLine.size() < 128 * 1024; }
const char* commandLineLimit() { return "the system allows (128 KiB)"; }

int run(const std::string& commandLine) {
    if (!fitsCommandLine(commandLine)) return kTooLong;
    flushOutput();
    return statusOf(std::system(commandLine.c_str()));
}

int readOutput(const std::string& commandLine, const std::function<bool(std::string_view)>& onOutput) {
    if (!fitsCommandLine(commandLine)) return kTooLong;
    flushOutput();
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return kNotStarted;
    // Straight from the pipe: what the tool wrote so far, without waiting
    // for a buffer to fill.
    char buffer[65536];
    ssize_t count;
    while ((count = read(fileno(pipe), buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 || onOutput(std::string_view(buffer, static_cast<size_t>(count)))) break;
    }
    return statusOf(pclose(pipe));
}

std::filesystem::path fileSystemPath(const std::string& path) { return std::filesystem::path(path); }

std::string pathIn(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// sh: 127 not found, 126 found but not executable.
bool notFound(int status) { return status == kNotStarted || status == 126 || status == 127; }

const char* toolLineBreak() { return "\n"; }

std::string tool(const char* name) { return std::string("./") + name; }
std::string toolExe(const char* name) { return tool(name); }

std::string quote(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Between single quotes the shell takes every byte as it stands.
bool passesUnchanged(const std::string&) { return true; }

std::string asWritten(const std::string& text) { return quote(text); }

const char* discardOutput() { return ">/dev/null 2>&1"; }
const char* mergeErrors() { return "2>&1"; }
const char* discardErrors() { return "2>/dev/null"; }

// Half of what fitsCommandLine lets through: a packed line never nears it.
size_t longestPackedLine() { return 65536; }

std::string lookup(const char* name) {
    return std::string("command -v ") + name + " " + discardOutput();
}

std::string interactiveShell() {
    const char* shell = std::getenv("SHELL");
    return quote(shell && *shell ? shell : "/bin/sh");
}

}  // namespace platform
