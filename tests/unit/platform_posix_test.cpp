// Programs found on PATH, and the private folders: their records, and their
// removal by a signal; built only where the program runs under a POSIX system.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "within_a_minute.h"

namespace {

// TMPDIR as a test sets it, back as it was when the test ends.
class TmpdirSet {
public:
    explicit TmpdirSet(const char* folder) : had_(std::getenv("TMPDIR") != nullptr) {
        if (had_) before_ = std::getenv("TMPDIR");
        setenv("TMPDIR", folder, 1);
    }
    ~TmpdirSet() {
        if (had_) setenv("TMPDIR", before_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    bool had_;
    std::string before_;
};

// PATH's folders in order; a folder or a file that cannot run is no program.
TEST(FindProgram, TakesTheFirstProgramOfThatNameOnThePath) {
    std::string root = platform::makeTemporaryFolder().value;
    std::string first = root + "/first", second = root + "/second", third = root + "/third";
    for (const std::string& folder : {first, second, third}) mkdir(folder.c_str(), 0700);
    ASSERT_FALSE(platform::writeFile(first + "/tool", "not a program"));
    mkdir((second + "/tool").c_str(), 0700);
    ASSERT_FALSE(platform::writeFile(third + "/tool", "#!/bin/sh\n"));
    chmod((third + "/tool").c_str(), 0700);
    const char* before = std::getenv("PATH");
    std::string kept = before ? before : "";
    setenv("PATH", (first + "::" + second + ":" + third).c_str(), 1);
    EXPECT_EQ(platform::findProgram("tool"), third + "/tool");
    EXPECT_EQ(platform::findProgram("no-such-tool"), "");
    EXPECT_EQ(platform::findProgram(third + "/tool"), third + "/tool");
    EXPECT_EQ(platform::findProgram(first + "/tool"), "");
    setenv("PATH", kept.c_str(), 1);
    platform::removeFolder(root);
}

TEST(TemporaryFolder, GoesWithEveryFileNamedInItWhenASignalEndsTheProgram) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        if (child == 0) {
            struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            std::string folder = platform::makeTemporaryFolder().value;
            bool written = true;
            for (size_t number : {0, 1, 2, 10, 11})
                written = !platform::writeFile(platform::temporaryFile(folder, number, ".apk"), "apk") && written;
            written = !platform::writeFile(platform::temporaryFile(folder, 0, ".list"), "\"base.apk\"\n") && written;
            written = !platform::writeFile(platform::temporaryFile(folder, 0, ".obb"), "data") && written;
            if (!written) _exit(1);
            (void)!write(pipeEnds[1], folder.data(), folder.size());
            close(pipeEnds[1]);
            raise(sig);
            _exit(0);
        }
        close(pipeEnds[1]);
        char buffer[4096];
        ssize_t length = read(pipeEnds[0], buffer, sizeof buffer);
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_GT(length, 0);
        std::string folder(buffer, static_cast<size_t>(length));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_FALSE(platform::exists(folder)) << sig;
        platform::removeFolder(folder);
    }
}

// The folders in use are written down in a fixed pool of 10 000 records (a
// signal handler may not allocate), and a run of a thousand bundles on ten
// phones makes more folders than that, one after another: each removed
// folder gives its record back. Made in memory where the system has it,
// since ten thousand folders on a busy disk take a minute.
TEST(TemporaryFolder, GivesItsRecordBackWhenRemovedSoARunMakesMoreThanThePoolHolds) {
    std::optional<TmpdirSet> inMemory;
    if (platform::isFolder("/dev/shm")) inMemory.emplace("/dev/shm");
    for (int i = 1; i <= 10001; ++i) {
        Result<std::string> made = platform::makeTemporaryFolder();
        if (made.failure) {
            ADD_FAILURE() << "folder " << i << ": " << *made.failure;
            break;
        }
        platform::removeTemporaryFolder(made.value);
    }
}

TEST(TemporaryFolder, NamesAMissingTmpdirInsteadOfTakingAnother) {
    TmpdirSet missing("/no/such/folder");
    EXPECT_EQ(platform::makeTemporaryFolder().failure,
              "The folder for temporary files does not exist: TMPDIR=/no/such/folder. Make it, or set TMPDIR to a "
              "folder that exists.");
}

}  // namespace

// Tools each in a process group of their own: a bound ends the group, but
// not a process that left it for a session of its own, as an adb server
// does; an ending signal of the program's reaches the group.
namespace {

bool gone(pid_t pid) {
    for (int tries = 0; tries < 500; ++tries) {
        if (kill(pid, 0) != 0) return true;
        // A zombie that no one reaps has ended too.
        Result<std::string> stat = platform::readFile("/proc/" + std::to_string(pid) + "/stat");
        if (!stat.failure && stat.value.find(") Z ") != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

// The numbers of the processes the tool named on its output, as it ran.
std::vector<pid_t> runShell(const std::string& script, int milliseconds, int* status) {
    std::string said;
    platform::Program program;
    program.arguments = {"/bin/sh", "-c", script};
    program.output = platform::OutputTo::Reader;
    program.timeLimitMilliseconds = milliseconds;
    *status = platform::start(program, [&](std::string_view piece) {
        said.append(piece);
        return false;
    });
    std::vector<pid_t> pids;
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        pids.push_back(std::stoi(said.substr(at, end - at)));
    return pids;
}

TEST(Start, ABoundEndsTheToolWithWhatItStartedButNotANewSession) {
    int status = 0;
    std::vector<pid_t> pids;
    withinAMinute([&] { pids = runShell("sleep 300 & echo $!; setsid sleep 300 & echo $!; sleep 300", 500, &status); });
    EXPECT_EQ(status, platform::kTimedOut);
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(gone(pids[0]));
    EXPECT_EQ(kill(pids[1], 0), 0);
    kill(pids[1], SIGKILL);
}

TEST(Start, AnEndingSignalEndsTheRunningToolToo) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            platform::Program program;
            // Its own number to the test, then a wait that only a signal ends.
            std::string fd = std::to_string(pipeEnds[1]);
            program.arguments = {"/bin/sh", "-c", "echo $$ >&" + fd + "; exec sleep 300 " + fd + ">&-"};
            fcntl(pipeEnds[1], F_SETFD, 0);
            program.output = platform::OutputTo::Nowhere;
            platform::start(program);
            _exit(0);
        }
        close(pipeEnds[1]);
        char buffer[32] = {};
        ssize_t length = read(pipeEnds[0], buffer, sizeof buffer - 1);
        close(pipeEnds[0]);
        ASSERT_GT(length, 0);
        pid_t tool = std::atoi(buffer);
        // The program has the tool's group in hand a moment after the start.
        usleep(100000);
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        EXPECT_TRUE(gone(tool)) << sig;
        if (!gone(tool)) kill(tool, SIGKILL);
    }
}

}  // namespace

namespace {

// An environment variable as a test sets it (nullptr: unset), back as it was when the test ends.
class VariableSet {
public:
    VariableSet(const char* name, const char* value) : name_(name), had_(std::getenv(name) != nullptr) {
        if (had_) before_ = std::getenv(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~VariableSet() {
        if (had_) setenv(name_, before_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    std::string before_;
};

}  // namespace

// A relative XDG_DATA_HOME is ignored, as the XDG rules say.
TEST(DataFolder, IsUnderXdgDataHomeWhenItIsAnAbsolutePathElseUnderHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    for (const Case& c : std::initializer_list<Case>{{"/data/me", "/home/me", "/data/me/vantrel"},
                                                     {nullptr, "/home/me", "/home/me/.local/share/vantrel"},
                                                     {"", "/home/me", "/home/me/.local/share/vantrel"},
                                                     {"relative/data", "/home/me", "/home/me/.local/share/vantrel"}}) {
        VariableSet xdg("XDG_DATA_HOME", c.xdg);
        VariableSet home("HOME", c.home);
        EXPECT_EQ(platform::dataFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(ReplaceFolder, PutsTheFolderWhereTheOtherOneWasWithNothingOfTheOtherLeft) {
    std::string root = platform::makeTemporaryFolder().value;
    std::string from = root + "/new", to = root + "/old/copy";
    ASSERT_FALSE(platform::makeFolders(from));
    ASSERT_FALSE(platform::makeFolders(to));
    ASSERT_FALSE(platform::writeFile(from + "/base.apk", "new"));
    ASSERT_FALSE(platform::writeFile(to + "/split_gone.apk", "old"));
    EXPECT_FALSE(platform::replaceFolder(from, to));
    EXPECT_FALSE(platform::exists(from));
    EXPECT_EQ(platform::readFile(to + "/base.apk").value, "new");
    EXPECT_FALSE(platform::exists(to + "/split_gone.apk"));
    platform::removeTemporaryFolder(root);
}
