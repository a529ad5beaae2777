#include <gtest/gtest.h>

#include "fake_runner.h"
#include "installer/push.h"
#include "platform/platform.h"

namespace {

using Strings = std::vector<std::string>;

TEST(PushRoute, CopiesTheFileUnderItsOwnName) {
    std::string path = platform::pathIn("dl", "photo 1.jpg");
    const FileArgument file{path, "photo 1.jpg"};
    const Target phone;
    const std::string push = sdcardPushCommand(phone, path, "photo 1.jpg");
    const std::string toDownload = sdcardPushCommand(phone, path, "photo 1.jpg", "/sdcard/Download");
    const std::string makeDownload = makeFolderCommand(phone, "/sdcard/Download");
    struct {
        const char* folder;
        std::vector<std::pair<std::string, FakeRunner::Answer>> answers;
        Strings calls;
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
        DeviceRun run{tools, phone};
        EXPECT_EQ(pushFile(run, file, c.folder), c.pushed) << c.folder;
        EXPECT_EQ(tools.calls, c.calls) << c.folder;
        EXPECT_EQ(tools.said, c.said) << c.folder;
        EXPECT_EQ(run.counters.fileCount, 1) << c.folder;
    }
}

}  // namespace
