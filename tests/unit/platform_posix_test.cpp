// Programs found on PATH, and the private folders: their records, and their
// removal by a signal; built only where the program runs under a POSIX system.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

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
