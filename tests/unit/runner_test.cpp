// The real runner, with the system's own interpreter and its echo.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tools/runner.h"
#include "util/text.h"

namespace {

using Strings = std::vector<std::string>;

bool onWindows() { return platform::pathSeparator() == '\\'; }

// The same command for sh and for cmd.
std::string shell(const char* posix, const char* windows) { return onWindows() ? windows : posix; }

TEST(ToolRunner, HandsOnEachLineWithoutItsBreakAndTheStatus) {
    ToolRunner tools;
    Strings lines;
    int status = tools.eachLine(shell("sh -c \"echo one; echo; printf 'two\\nthree'; exit 3\"",
                                      "echo one& echo.& echo two& exit 3"),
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

// A line of up to kLongestLine bytes is read whole; one longer ends the
// reading, and what came before it stays handed on.
TEST(ToolRunner, ReadsLinesUpToTheCapAndNoFurther) {
    if (onWindows()) GTEST_SKIP() << "head and /dev/zero";
    struct { size_t length; int status; Strings lines; } cases[] = {
        {kLongestLine, 0, {"one", std::string(kLongestLine, '\0'), "after"}},
        {kLongestLine + 1, kAnswerTooLong, {"one"}},
    };
    for (const auto& c : cases) {
        ToolRunner tools;
        Strings lines;
        testing::internal::CaptureStderr();
        int status = tools.eachLine("sh -c \"echo one; head -c " + std::to_string(c.length) +
                                        " /dev/zero; echo; echo after\"",
                                    [&](const std::string& line) { lines.push_back(line); });
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.length;
        EXPECT_EQ(lines, c.lines) << c.length;
        EXPECT_EQ(said.find("so it was stopped") != std::string::npos, c.status != 0) << said;
    }
}

// An answer without end is ended once the reader has enough: by the limit
// of the bounded output, or by the cap of all lines (cmd's loop writes too
// slowly to reach it).
TEST(ToolRunner, EndsACommandThatAnswersWithoutEnd) {
    ToolRunner tools;
    Output start = tools.output(shell("yes", "for /L %i in (0,0,1) do @echo y"), 10);
    EXPECT_TRUE(start.cut);
    EXPECT_EQ(start.bytes.substr(0, 2), shell("y\n", "y\r"));
    if (onWindows()) return;
    size_t lines = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tools.eachLine("yes", [&](const std::string&) { ++lines; }), kAnswerTooLong);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(lines * 2, kLongestAnswer - (64 << 10));
    EXPECT_LE(lines * 2, kLongestAnswer + (64 << 10));
}

TEST(ToolRunner, ReportsACommandThatIsNotThere) {
    ToolRunner tools;
    std::string missing = std::string("vantrel-no-such-tool-here ") + platform::discardOutput();
    EXPECT_TRUE(platform::notFound(tools.run(missing)));
    EXPECT_TRUE(platform::notFound(tools.eachLine(missing, [](const std::string&) {})));
}

TEST(ToolRunner, TagsEveryWholeLineWhenTheConsoleIsShared) {
    ToolRunner tagged("[Pixel_7] ");
    testing::internal::CaptureStdout();
    tagged.say("Installing APK: a.apk\nInstall");
    tagged.say("ing APK: b.apk\n");
    // The interpreter's complaint on its error output reaches the console, tagged.
    tagged.run("vantrel-no-such-tool-here");
    // No tag stands alone on a line.
    tagged.say("\nMagisk Found!\n\n");
    tagged.say("unended");
    tagged.finish();
    Strings lines = linesOf(testing::internal::GetCapturedStdout());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[Pixel_7] Installing APK: a.apk");
    EXPECT_EQ(lines[1], "[Pixel_7] Installing APK: b.apk");
    EXPECT_EQ(lines[lines.size() - 2], "[Pixel_7] Magisk Found!");
    EXPECT_EQ(lines.back(), "[Pixel_7] unended");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("[Pixel_7] ", 0), 0u) << line;
        EXPECT_NE(line, "[Pixel_7] ");
    }
    EXPECT_NE(lines[2].find("vantrel-no-such-tool-here"), std::string::npos) << lines[2];
}

TEST(ToolRunner, RunsNoCommandLongerThanTheInterpreterTakesAndSaysSo) {
    ToolRunner tools;
    std::string tooLong = "echo " + std::string(200000, 'x');
    testing::internal::CaptureStderr();
    EXPECT_EQ(tools.run(tooLong), platform::kTooLong);
    EXPECT_EQ(tools.output(tooLong, 10).status, platform::kTooLong);
    std::string said = testing::internal::GetCapturedStderr();
    std::string message = std::string("A command line would be longer than ") + platform::commandLineLimit() +
                          ", so it was not run.\n";
    EXPECT_EQ(said, message + message);
    EXPECT_TRUE(platform::fitsCommandLine("echo " + std::string(8000, 'x')));
}

TEST(ToolRunner, WatchedCommandsShowTheirOutputAndErrorsAndHandThemOn) {
    // The interpreter's complaint about a missing tool comes on its error output.
    struct { const char* command; const char* line; bool missing; } cases[] = {
        {"echo Performing", "Performing", false},
        {"vantrel-no-such-tool-here", "vantrel-no-such-tool-here", true},
    };
    for (const auto& c : cases) {
        for (const char* tag : {"", "[Pixel_7] "}) {
            ToolRunner tools(tag);
            Strings seen;
            testing::internal::CaptureStdout();
            int status = tools.runWatching(c.command, [&](const std::string& line) { seen.push_back(line); });
            Strings shown = linesOf(testing::internal::GetCapturedStdout());
            EXPECT_EQ(platform::notFound(status), c.missing) << c.command;
            ASSERT_FALSE(seen.empty()) << c.command;
            EXPECT_NE(seen[0].find(c.line), std::string::npos) << seen[0];
            ASSERT_EQ(shown.size(), seen.size()) << c.command;
            for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(shown[i], tag + seen[i]);
        }
    }
}

TEST(ToolRunner, WritesUntaggedTextAsItIs) {
    ToolRunner alone;
    testing::internal::CaptureStdout();
    alone.say("Pushing ZIP: m.zip\nno break");
    alone.finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pushing ZIP: m.zip\nno break");
}

}  // namespace
