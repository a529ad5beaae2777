// The real runner: programs started from their argument lists (here the
// system's own shell, as a program like any other), their output read or
// limited.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "system_shell.h"
#include "tools/runner.h"
#include "util/text.h"
#include "within_a_minute.h"

namespace {

using Strings = std::vector<std::string>;

TOOL_TEST(ToolRunner, HandsOnEachLineWithoutItsBreakAndTheStatus) {
    ToolRunner tools;
    Strings lines;
    int status = eachLine(tools, shell("echo one; echo; printf 'two\\nthree'; exit 3", "echo one& echo.& echo two& exit 3"),
                          [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(status, 3);
    EXPECT_EQ(lines, onWindows() ? (Strings{"one", "", "two"}) : (Strings{"one", "", "two", "three"}));
}

TOOL_TEST(ToolRunner, PassesEveryArgumentUnchanged) {
    if (onWindows()) GTEST_SKIP() << "cmd reads its own line; windows_arguments_test reads it back as programs do";
    Strings arguments = {"it's", "a b", "", "\"q\"", "$HOME", "`x`", "*", "50%PATH%off", "a^b!c", "C:\\dir\\",
                         "\xe4\xb8\xad\xe6\x96\x87", "-d"};
    ToolCall call{{"sh", "-c", "for a; do printf '[%s]\\n' \"$a\"; done", "sh"}};
    call.words.insert(call.words.end(), arguments.begin(), arguments.end());
    Strings lines;
    ToolRunner tools;
    EXPECT_EQ(eachLine(tools, call, [&](const std::string& line) { lines.push_back(line); }), 0);
    Strings expected;
    for (const std::string& argument : arguments) expected.push_back("[" + argument + "]");
    EXPECT_EQ(lines, expected);
}

TOOL_TEST(ToolRunner, KeepsOutputUpToTheLimitAndSaysWhenItStopped) {
    ToolRunner tools;
    ToolCall call = shell("echo 0123456789", "echo 0123456789");
    Output cut = output(tools, call, 4);
    EXPECT_EQ(cut.bytes, "0123");
    EXPECT_TRUE(cut.cut);
    Output whole = output(tools, call, 100);
    EXPECT_EQ(whole.bytes, onWindows() ? "0123456789\r\n" : "0123456789\n");
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(whole.status, 0);
    Output exact = output(tools, call, whole.bytes.size());
    EXPECT_EQ(exact.bytes, whole.bytes);
    EXPECT_FALSE(exact.cut);
}

// A line of up to kLongestLine bytes is read whole; one longer ends the
// reading, and what came before it stays handed on.
TOOL_TEST(ToolRunner, ReadsLinesUpToTheCapAndNoFurther) {
    if (onWindows()) GTEST_SKIP() << "head and /dev/zero";
    struct { size_t length; int status; Strings lines; } cases[] = {
        {kLongestLine, 0, {"one", std::string(kLongestLine, '\0'), "after"}},
        {kLongestLine + 1, kAnswerTooLong, {"one"}},
    };
    for (const auto& c : cases) {
        ToolRunner tools;
        Strings lines;
        testing::internal::CaptureStderr();
        int status = eachLine(tools, shell(("echo one; head -c " + std::to_string(c.length) +
                                            " /dev/zero; echo; echo after").c_str(), ""),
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
TOOL_TEST(ToolRunner, EndsAToolThatAnswersWithoutEnd) {
    ToolRunner tools;
    Output start = output(tools, shell("yes", "for /L %i in (0,0,1) do @echo y"), 10);
    EXPECT_TRUE(start.cut);
    EXPECT_EQ(start.bytes.substr(0, 2), onWindows() ? "y\r" : "y\n");
    if (onWindows()) return;
    size_t lines = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(eachLine(tools, ToolCall{{"yes"}}, [&](const std::string&) { ++lines; }), kAnswerTooLong);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(lines * 2, kLongestAnswer - (64 << 10));
    EXPECT_LE(lines * 2, kLongestAnswer + (64 << 10));
}

// The program's own error stream is the user's console: errors that a call
// drops never reach it, as they do when shown (the same capture sees them).
TOOL_TEST(ToolRunner, SendsErrorsWhereTheCallSays) {
    ToolRunner tools;
    struct { Errors errors; Strings lines; bool onConsole; } cases[] = {
        {Errors::Dropped, {"out"}, false},
        {Errors::WithOutput, {"out", "err"}, false},
        {Errors::Shown, {"out"}, true},
    };
    for (const auto& c : cases) {
        Strings lines;
        testing::internal::CaptureStderr();
        eachLine(tools, shell("echo out; echo err >&2", "echo out& echo err>&2", c.errors),
                 [&](const std::string& line) { lines.push_back(line); });
        std::string console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(console.find("err") != std::string::npos, c.onConsole) << console;
    }
    // A call run quietly drops its errors whatever it says.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runQuietly(tools, shell("echo err >&2", "echo err>&2")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TOOL_TEST(ToolRunner, EndsAToolThatOutlivesItsTimeLimit) {
    ToolRunner tools;
    ToolCall slow = shell("echo started; sleep 30", "echo started& ping -n 31 127.0.0.1 >nul");
    slow.timeLimitMilliseconds = 300;
    Strings lines;
    EXPECT_EQ(eachLine(tools, slow, [&](const std::string& line) { lines.push_back(line); }), platform::kTimedOut);
    EXPECT_EQ(lines, Strings{"started"});
    ToolCall quick = shell("echo done", "echo done");
    quick.timeLimitMilliseconds = 30000;
    EXPECT_EQ(eachLine(tools, quick, [](const std::string&) {}), 0);
}

TEST(ToolRunner, StartsNoToolThatIsNowhere) {
    ToolRunner tools;
    EXPECT_EQ(runQuietly(tools, kMissingTool), platform::kNotStarted);
    EXPECT_EQ(eachLine(tools, kMissingTool, [](const std::string&) {}), platform::kNotStarted);
}

TEST(ToolRunner, RunsNothingLongerThanTheSystemTakes) {
    ToolRunner tools;
    ToolCall tooLong = shell("echo", "echo");
    tooLong.words.push_back(std::string(200000, 'x'));
    EXPECT_EQ(output(tools, tooLong, 10).status, platform::kTooLong);
    EXPECT_TRUE(platform::fitsCommandLine({"echo", std::string(30000, 'x')}));
}

}  // namespace

// Waits without an end: tools that keep their output open, and bounds.
namespace {

ToolCall bounded(ToolCall call, int milliseconds, platform::LimitClock* clock = nullptr) {
    call.timeLimitMilliseconds = milliseconds;
    call.clock = clock;
    return call;
}

// What the tool's child writes after the tool has ended is no part of its
// answer; the test ends that child itself.
TEST(ToolRunner, StopsReadingShortlyAfterTheToolEndsThoughItsChildHoldsTheOutput) {
    if (onWindows()) GTEST_SKIP() << "the child would outlive the test under Wine; platform_posix_test ends one";
    Strings lines;
    withinAMinute([&] {
        ToolRunner tools;
        EXPECT_EQ(eachLine(tools, shell("sleep 300 & echo $!; echo done", ""),
                           [&](const std::string& line) { lines.push_back(line); }),
                  0);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "done");
    ToolRunner tools;
    EXPECT_EQ(runQuietly(tools, ToolCall{{"kill", lines[0]}}), 0);
}

TEST(ToolRunner, ABoundEndsTheToolThoughItsChildHoldsTheOutput) {
    withinAMinute([] {
        ToolRunner tools;
        ToolCall call =
            shell("sleep 300 & sleep 300", "start /b ping -n 300 127.0.0.1 >nul& ping -n 300 127.0.0.1 >nul");
        EXPECT_EQ(eachLine(tools, bounded(call, 500), [](const std::string&) {}), platform::kTimedOut);
    });
}

// The reader stops the clock while the tool says it starts something slow
// of its own, and starts it afresh after.
TEST(ToolRunner, TheReaderStopsTheClockWhileTheToolWaitsOnItsOwn) {
    struct {
        ToolCall call;
        int status;
    } cases[] = {
        {shell("echo hold; sleep 4; echo restart; echo done",
               "echo hold& ping -n 5 127.0.0.1 >nul& echo restart& echo done"),
         0},
        {shell("echo hold; echo restart; sleep 300", "echo hold& echo restart& ping -n 300 127.0.0.1 >nul"),
         platform::kTimedOut},
    };
    for (const auto& c : cases) {
        withinAMinute([&] {
            ToolRunner tools;
            platform::LimitClock clock;
            int status = eachLine(tools, bounded(c.call, 2000, &clock), [&](const std::string& line) {
                if (startsWith(line, "hold")) clock.hold();
                if (startsWith(line, "restart")) clock.restart();
            });
            EXPECT_EQ(status, c.status) << c.call.words.back();
        });
    }
}

}  // namespace
