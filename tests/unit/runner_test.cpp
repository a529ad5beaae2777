// The real runner, with the system's own interpreter and its echo.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tools/runner.h"

namespace {

using Strings = std::vector<std::string>;

bool onWindows() { return platform::pathSeparator() == '\\'; }

// The same command for sh and for cmd.
std::string shell(const char* posix, const char* windows) { return onWindows() ? windows : posix; }

TEST(ToolRunner, HandsOnEachLineWithoutItsBreakAndTheStatus) {
    ToolRunner tools;
    Strings lines;
    int status = tools.eachLine(shell("echo one; echo; printf 'two\\nthree'; exit 3", "echo one& echo.& echo two& exit 3"),
                                [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(lines, onWindows() ? (Strings{"one", "", "two"}) : (Strings{"one", "", "two", "three"}));
}

TEST(ToolRunner, KeepsOutputUpToTheLimitAndSaysWhenItStopped) {
    ToolRunner tools;
    std::string command = shell("echo 0123456789", "echo 0123456789");
    Output cut = tools.output(command, 4);
    EXPECT_EQ(cut.bytes, "0123");
    EXPECT_TRUE(cut.cut);
    Output whole = tools.output(command, 100);
    EXPECT_EQ(whole.bytes, shell("0123456789\n", "0123456789\r\n"));
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.status, 0);
    Output exact = tools.output(command, whole.bytes.size());
    EXPECT_EQ(exact.bytes, whole.bytes);
    EXPECT_FALSE(exact.cut);
}

TEST(ToolRunner, ReportsACommandThatIsNotThere) {
    ToolRunner tools;
    EXPECT_TRUE(platform::notFound(tools.run("vantrel-no-such-tool-here")));
    EXPECT_TRUE(platform::notFound(tools.eachLine("vantrel-no-such-tool-here", [](const std::string&) {})));
}

TEST(ToolRunner, TagsEveryWholeLineWhenTheConsoleIsShared) {
    ToolRunner tagged("[Pixel_7] ");
    testing::internal::CaptureStdout();
    tagged.say("Installing APK: a.apk\nInstall");
    tagged.say("ing APK: b.apk\n");
    tagged.run(shell("echo out", "echo out"));
    tagged.run(shell("sh -c 'echo err >&2'", "cmd /c (echo err)1>&2"));
    tagged.say("unended");
    tagged.finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[Pixel_7] Installing APK: a.apk\n[Pixel_7] Installing APK: b.apk\n[Pixel_7] out\n[Pixel_7] err\n"
              "[Pixel_7] unended\n");
}

TEST(ToolRunner, WritesUntaggedTextAsItIs) {
    ToolRunner alone;
    testing::internal::CaptureStdout();
    alone.say("Pushing ZIP: m.zip\nno break");
    alone.finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pushing ZIP: m.zip\nno break");
}

}  // namespace
