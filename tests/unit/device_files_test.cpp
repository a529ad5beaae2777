/*
 * Tests the readers that turn one line of device shell output into a path and a value: stat sizes,
 * ls listings, stat lines with times and sha256sum lines. It also tests the calls that send those
 * commands through a FakeRunner and map the answers back onto the asked paths by position. A
 * reader returns false for any line that does not describe a regular file, and a path no line
 * names is left std::nullopt. The recorded calls show the fallback order: stat first, and ls only
 * when stat is missing.
 */
#include <gtest/gtest.h>

#include "fake_runner.h"
#include "tools/device_files.h"
#include "tools/adb.h"

namespace {

using Strings = std::vector<std::string>;
using Sizes = std::vector<std::optional<uint64_t>>;

// A 64-character lower-case hex digest used only as the expected value that readHashLine must
// return.
const std::string kHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(DeviceFileLines, AreReadForThePathAndWhatTheyTell) {
    // Each case carries its own reader, so stat-size and ls lines share one loop.
    struct {
        const char* line;
        bool (*read)(const std::string&, std::string&, uint64_t&);
        bool known;
        // The defaults let an unknown case give only the line, the reader and false.
        const char* path = "";
        uint64_t size = 0;
    } cases[] = {
        {"4096 -rw-rw---- /sdcard/a b.jpg", readSizeLine, true, "/sdcard/a b.jpg", 4096},
        {"0 -rw-rw----. /sdcard/empty", readSizeLine, true, "/sdcard/empty", 0},
        {"4096 drwxrwx--x /sdcard/photo.jpg", readSizeLine, false},  // a folder in its place
        {"stat: '/sdcard/x': No such file or directory", readSizeLine, false},
        {"4096 -rw-rw----", readSizeLine, false},
        {"99999999999999999999 -rw-rw---- /sdcard/x", readSizeLine, false},  // no size of a file
        // toybox, with the links column; the older toolbox, without it
        {"-rw-rw---- 1 root sdcard_rw 4096 2024-05-01 12:00 /sdcard/a b.jpg", readListingLine, true, "/sdcard/a b.jpg",
         4096},
        {"-rw-rw-r-- root     sdcard_rw   123456 2013-01-01 00:00 a  b.jpg", readListingLine, true, "a  b.jpg", 123456},
        {"-rw-rw---- 1 root sdcard_rw 7 2024-05-01 12:00  lead", readListingLine, true, " lead", 7},
        {"ls: /sdcard/x: No such file or directory", readListingLine, false},
        {"drwxrwx--x 2 root sdcard_rw 4096 2024-05-01 12:00 /sdcard/photo.jpg", readListingLine, false},
        {"total 8", readListingLine, false},
    };
    for (const auto& c : cases) {
        std::string path;
        uint64_t size = 0;
        // ASSERT stops the test at the first wrong verdict. Path and size are compared only for
        // lines that must be read.
        ASSERT_EQ(c.read(c.line, path, size), c.known) << c.line;
        if (!c.known) continue;
        EXPECT_EQ(path, c.path) << c.line;
        EXPECT_EQ(size, c.size) << c.line;
    }
}

// A line holds size, modification time, mode and then the path. "/sdcard/2 3 x" shows that digits
// and blanks in the path are not taken as fields. A missing or non-numeric time makes the line
// unknown.
TEST(DeviceFileLines, StateLinesGiveTheSizeTheTimeAndThePath) {
    const struct {
        const char* line;
        bool known;
        const char* path = "";
        uint64_t size = 0;
        int64_t modified = 0;
    } cases[] = {
        {"4096 1700000000 -rw-rw---- /sdcard/a b.jpg", true, "/sdcard/a b.jpg", 4096, 1700000000},
        {"0 0 -rw-rw----. /sdcard/2 3 x", true, "/sdcard/2 3 x", 0, 0},
        {"4096 1700000000 drwxrwx--x /sdcard/photo.jpg", false},  // a folder in its place
        {"4096 -rw-rw---- /sdcard/a.jpg", false},                  // no time
        {"4096 17000x0000 -rw-rw---- /sdcard/a.jpg", false},
        {"stat: '/sdcard/x': No such file or directory", false},
    };
    for (const auto& c : cases) {
        std::string path;
        FileState state;
        ASSERT_EQ(readStateLine(c.line, path, state), c.known) << c.line;
        if (!c.known) continue;
        EXPECT_EQ(path, c.path) << c.line;
        EXPECT_EQ(state.size, c.size) << c.line;
        EXPECT_EQ(state.modified, c.modified) << c.line;
    }
}

TEST(DeviceFileLines, HashLinesGiveTheHashAndThePath) {
    struct {
        std::string line;
        bool read;
        const char* path = "";
    } cases[] = {
        {kHash + "  /sdcard/a b.jpg", true, "/sdcard/a b.jpg"},
        {kHash + " */sdcard/bin", true, "/sdcard/bin"},
        // Escaped, as coreutils writes a name with a backslash or a line break.
        {"\\" + kHash + "  /sdcard/a\\\\b\\nc", true, "/sdcard/a\\b\nc"},
        {kHash.substr(1) + "  /sdcard/short", false},
        {"sha256sum: /sdcard/x: No such file or directory", false},
        {std::string(64, 'G') + "  /sdcard/x", false},
    };
    for (const auto& c : cases) {
        std::string path, hash;
        ASSERT_EQ(readHashLine(c.line, path, hash), c.read) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(hash, kHash);
    }
}

// paths ends with "/sdcard/gone", which no answer names, so its entry must stay empty in every
// case.
const Target phone;
const Strings paths = {"/sdcard/a.jpg", "/sdcard/b c.jpg", "/sdcard/gone"};

// The device tells what it holds in any order, and of no file it lacks; a
// device without stat is asked by ls.
TEST(DeviceFileSizes, AreWhatTheDeviceTells) {
    // The commands are built with the same arguments the code under test uses, so FakeRunner can
    // match each call exactly.
    const ToolCall stat = fileSizesCommand(phone, paths, 0).call;
    const ToolCall ls = fileListingCommand(phone, paths, 0).call;
    const std::string lsLines =
        "-rw-rw---- 1 root sdcard_rw 5 2024-05-01 12:00 /sdcard/b c.jpg\n"
        "-rw-rw---- 1 root sdcard_rw 4096 2024-05-01 12:00 /sdcard/a.jpg\n";
    // calls lists what must be run, in order. sizes holds one entry per path, in the order of
    // paths.
    struct {
        const char* what;
        std::vector<std::pair<FakeRunner::Match, FakeRunner::Answer>> answers;
        Calls calls;
        Sizes sizes;
    } cases[] = {
        {"stat", {{stat, {1, "4096 -rw-rw---- /sdcard/a.jpg\n5 -rw-rw---- /sdcard/b c.jpg\n"}}}, {stat}, {4096, 5, std::nullopt}},
        {"no stat, shell protocol v2", {{stat, {127}}, {ls, {1, lsLines}}}, {stat, ls}, {4096, 5, std::nullopt}},
        {"no stat, older adb", {{stat, {0, "/system/bin/sh: stat: not found\n"}}, {ls, {0, lsLines}}}, {stat, ls},
         {4096, 5, std::nullopt}},
        {"the device could not be asked", {{stat, {1, "error: device offline\n"}}}, {stat}, {{}, {}, {}}},
        // What came before a line past the cap is not taken either, and ls is not asked.
        {"an answer that could not be read", {{stat, {kAnswerTooLong, "4096 -rw-rw---- /sdcard/a.jpg\n"}}}, {stat},
         {{}, {}, {}}},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        // Each case gets a fresh FakeRunner, so calls records only that case's commands.
        for (const auto& [part, answer] : c.answers) tools.answer(part, answer);
        EXPECT_EQ(deviceFileSizes(tools, phone, paths), c.sizes) << c.what;
        EXPECT_EQ(tools.calls, c.calls) << c.what;
    }
}

TEST(DeviceFileHashes, AreWhatSha256sumTells) {
    const ToolCall command = fileHashesCommand(phone, paths, 0).call;
    FakeRunner tools;
    // The answer names b first and a second, but the hashes come back in the order of paths, with
    // std::nullopt for the unnamed third path.
    tools.answer(command, {1, kHash + "  /sdcard/b c.jpg\n" + std::string(64, '0') + "  /sdcard/a.jpg\n"});
    Result<std::vector<std::optional<std::string>>> hashes = deviceFileHashes(tools, phone, paths);
    ASSERT_FALSE(hashes.failure);
    EXPECT_EQ(hashes.value, (std::vector<std::optional<std::string>>{std::string(64, '0'), kHash, std::nullopt}));

    FakeRunner flooding;
    flooding.answer(command, {kAnswerTooLong, kHash + "  /sdcard/b c.jpg\n"});
    // An answer past the cap yields three empty entries, even for the line that arrived before it.
    EXPECT_EQ(deviceFileHashes(flooding, phone, paths).value, (std::vector<std::optional<std::string>>(3)));

    // Exit 127, or exit 0 with the shell's "not found" text, means the device lacks the tool. That
    // is reported as a failure rather than as empty hashes.
    for (FakeRunner::Answer missing : {FakeRunner::Answer{127}, {0, "/system/bin/sh: sha256sum: inaccessible or not found\n"}}) {
        FakeRunner lacking;
        lacking.answer(command, missing);
        EXPECT_EQ(deviceFileHashes(lacking, phone, paths).failure, "the device has no sha256sum");
    }
}

}  // namespace
