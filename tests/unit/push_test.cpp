/*
 * Checks how plain files reach the device through a FakeRunner that records each tool call and
 * everything said. pushFile sends one file, making a folder other than the root first. PlainFiles
 * holds files and, in pushHeld, pushes up to eight one by one, or more together in a single call.
 * After a batch it checks their sizes on the device and pushes again, alone, each file that is
 * missing. It declines to hold folders and names adb would change.
 */
#include <gtest/gtest.h>

#include "fake_runner.h"
#include "files_on_disk.h"
#include "installer/push.h"
#include "platform/platform.h"
#include "tools/adb.h"
#include "tools/device_files.h"

namespace {

using Strings = std::vector<std::string>;

const Target phone;

TEST(PushRoute, CopiesTheFileUnderItsOwnName) {
    std::string path = platform::pathIn("dl", "photo 1.jpg");
    const FileArgument file{path, "photo 1.jpg"};
    // These are built with the same helpers as the code under test, so the fake matches these
    // exact calls. The root case passes no folder argument, while Download names its own.
    const ToolCall push = filePushCommand(phone, path, "photo 1.jpg");
    const ToolCall toDownload = filePushCommand(phone, path, "photo 1.jpg", "/sdcard/Download");
    const ToolCall makeDownload = makeFolderCommand(phone, "/sdcard/Download");
    struct {
        const char* folder;
        // Each pair is a call the fake should match and its answer, status first; calls not listed
        // succeed, as the first case shows.
        std::vector<std::pair<FakeRunner::Match, FakeRunner::Answer>> answers;
        Calls calls;
        bool pushed;
        std::string said;
    } cases[] = {
        {"/sdcard/", {}, {push}, true, "Pushing File to /SDcard:photo 1.jpg.\n"},
        {"/sdcard/", {{push, {1}}}, {push}, false, "Pushing File to /SDcard:photo 1.jpg.\n"},
        // The folder is made first; a phone whose mkdir fails may still take the file.
        {"/sdcard/Download", {{makeDownload, {1}}}, {makeDownload, toDownload}, true,
         "Pushing File to /sdcard/Download: photo 1.jpg\n"},
        {"/sdcard/Download", {{toDownload, {1}}}, {makeDownload, toDownload}, false,
         "Pushing File to /sdcard/Download: photo 1.jpg\n"},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        for (const auto& [part, answer] : c.answers) tools.answer(part, answer);
        DeviceRun run{tools, tools, tools, phone};
        FileOutcome done = pushFile(run, file, c.folder);
        EXPECT_EQ(!done.failed, c.pushed) << c.folder;
        EXPECT_EQ(tools.calls, c.calls) << c.folder;
        EXPECT_EQ(tools.said, c.said) << c.folder;
        // Even a failed push counts as one file, so fileCount is 1 in all four cases.
        EXPECT_EQ(done.counted.fileCount, 1) << c.folder;
    }
}

// The run's files that failed, and how many pushes count.
struct Ended {
    Strings failed;
    int pushed = 0;
};

// Drives pushHeld and, for each file it reports, keeps the shown name of a failure and adds its
// fileCount, so pushed sums attempts, failed or not.
Ended endOf(PlainFiles& plain) {
    Ended ended;
    plain.pushHeld([&](const FileArgument& file, const FileOutcome& outcome) {
        if (outcome.failed) ended.failed.push_back(file.shown);
        ended.pushed += outcome.counted.fileCount;
    });
    return ended;
}

// The views point into the FileArguments' own strings, so the vector must not outlive the files it
// came from.
std::vector<std::string_view> paths(const std::vector<FileArgument>& files) {
    std::vector<std::string_view> result;
    for (const FileArgument& file : files) result.push_back(file.path);
    return result;
}

// What stat says of p0, p1, ...: each one's size, or nothing for -1.
std::string deviceSays(const std::vector<int>& sizes) {
    std::string lines;
    // Example: {5, -1, 7} gives lines for p0 and p2 only, so p1 reads as absent from the device.
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] >= 0) lines += std::to_string(sizes[i]) + " -rw-rw---- /sdcard/p" + std::to_string(i) + "\n";
    }
    return lines;
}

// Up to 8 in a row go as ever; more go together and count only when the
// device holds as many bytes as the computer.
TEST(PlainFiles, GoTogetherAfterEightAndCountWhatArrivedWhole) {
    // File i holds i+1 bytes, so these are the sizes whole copies of nine files would show.
    const std::vector<int> allThere = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct {
        size_t count;
        std::vector<int> onDevice;
        bool removeLast;  // from the computer before the push
        Strings failed;
        std::string reasons;
    } cases[] = {
        {8, {}, false, {}, ""},
        {9, allThere, false, {}, ""},
        {9, {1, 2, 3, 3, 6, 6, 7, 8, 9}, false, {"p3", "p4"},
         "p3 did not arrive whole: the device holds 3 bytes, the computer 4.\n"
         "p4 did not arrive whole: the device holds 6 bytes, the computer 5.\n"},
        // An older copy on the device does not make it pushed.
        {9, allThere, true, {"p8"}, "p8 could not be read on the computer: "},
    };
    for (const auto& c : cases) {
        Files files(c.count);
        // With p8 gone from the computer, its size there cannot be read, so it fails even though
        // the device reports 9 bytes.
        if (c.removeLast) std::remove(files.all.back().path.c_str());
        FakeRunner tools;
        const ToolCall together = pushIntoFolderCommand(phone, paths(files.all), 0, "/sdcard/").call;
        const ToolCall sizes = fileSizesCommand(phone, files.devicePaths, 0).call;
        // Both calls answer status 1, yet files whose sizes match are not failed, so the sizes
        // alone decide each file.
        tools.answer(together, {1, "adb's report\n"}).answer(sizes, {1, deviceSays(c.onDevice)});
        DeviceRun run{tools, tools, tools, phone};
        PlainFiles plain(run, "/sdcard/");
        for (const FileArgument& file : files.all) ASSERT_TRUE(plain.hold(file));
        Ended ended = endOf(plain);
        std::string progress;
        Calls calls;
        for (const FileArgument& file : files.all) {
            // The progress line is expected for every file, whether it went alone or with the
            // others.
            progress += "Pushing File to /SDcard:" + file.shown + ".\n";
            calls.push_back(filePushCommand(phone, file.path, file.shown));
        }
        if (c.count > 8) {
            EXPECT_EQ(tools.calls, (Calls{together, sizes}));
            std::string said = progress + "adb's report\n" + c.reasons;
            // Only the text the test sets is compared, since more may follow p8's reason.
            EXPECT_EQ(tools.said.substr(0, said.size()), said);
        } else {
            EXPECT_EQ(tools.calls, calls);
            EXPECT_EQ(tools.said, progress);
        }
        EXPECT_EQ(ended.failed, c.failed);
        EXPECT_EQ(ended.pushed, static_cast<int>(c.count));
    }
}

// A file the device refuses ends adb's connection: the files after it in
// that call go once more, each on its own, and count as a single push.
TEST(PlainFiles, PushWhatIsNotOnTheDeviceOnceMoreEachOnItsOwn) {
    Files files(9);
    FakeRunner tools;
    const ToolCall together = pushIntoFolderCommand(phone, paths(files.all), 0, "/sdcard/").call;
    const ToolCall sizes = fileSizesCommand(phone, files.devicePaths, 0).call;
    const ToolCall refused = filePushCommand(phone, files.all[3].path, "p3");
    // The sizes list only p0 to p2, so the six after are taken as not on the device; the fake
    // fails the lone push of p3.
    tools.answer(sizes, {1, deviceSays({1, 2, 3})}).answer(refused, {1});
    DeviceRun run{tools, tools, tools, phone};
    PlainFiles plain(run, "/sdcard/");
    for (const FileArgument& file : files.all) plain.hold(file);
    Ended ended = endOf(plain);
    // The batch call and the size check come first, then one push per missing file, in order.
    Calls calls = {together, sizes};
    std::string said;
    for (size_t i = 3; i < 9; ++i) {
        calls.push_back(filePushCommand(phone, files.all[i].path, files.all[i].shown));
        said += "Pushing File to /SDcard:" + files.all[i].shown + ".\n";
    }
    EXPECT_EQ(tools.calls, calls);
    EXPECT_NE(tools.said.find("6 of the files are not on the device: pushing each once more on its own.\n" + said),
              std::string::npos);
    EXPECT_EQ(ended.failed, Strings{"p3"});
    EXPECT_EQ(ended.pushed, 9);
}

TEST(PlainFiles, LeaveAFolderAndANameAdbWouldChangeToGoAlone) {
    Files files(1);
    // files.folder is the folder holding the created files; hold returns false for it and for a
    // path ending in the separator, leaving them to go alone.
    const FileArgument folder{files.folder, "folder"};
    const FileArgument endsInSeparator{"dir" + std::string(1, platform::pathSeparator()), "dir"};
    const FileArgument forwardSlashes{"C:/dl/photo.jpg", "C:/dl/photo.jpg"};
    FakeRunner tools;
    DeviceRun run{tools, tools, tools, phone};
    PlainFiles plain(run, "/sdcard/");
    EXPECT_TRUE(plain.hold(files.all[0]));
    EXPECT_FALSE(plain.hold(folder));
    EXPECT_FALSE(plain.hold(endsInSeparator));
    // adb names the copy after the last '/' on Windows too.
    EXPECT_EQ(plain.hold(forwardSlashes), platform::pathSeparator() == '/');
}

}  // namespace
