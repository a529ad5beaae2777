// The real runner and console: programs started from their argument lists
// (here the system's own shell, as a program like any other), their output
// read, limited or shown, and the console's tags.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/platform.h"
#include "tools/runner.h"
#include "util/text.h"

namespace {

using Strings = std::vector<std::string>;

bool onWindows() { return platform::pathSeparator() == '\\'; }

// A call of the system's shell, which the test starts as any program.
ToolCall shell(const char* posix, const char* windows, Errors errors = Errors::Shown) {
    return onWindows() ? ToolCall{{"cmd", "/c", windows}, errors} : ToolCall{{"sh", "-c", posix}, errors};
}

const ToolCall missing{{"vantrel-no-such-tool-here"}};

// A tool that the runner never ends would hang the whole suite: a test that
// starts one runs on a thread of its own and fails once it has not returned
// within a minute. That thread is then left waiting (nothing is killed); all
// it holds is its own.
void withinAMinute(void (*body)()) {
    std::packaged_task<void()> task(body);
    std::future<void> returned = task.get_future();
    std::thread(std::move(task)).detach();
    if (returned.wait_for(std::chrono::minutes(1)) == std::future_status::ready) returned.get();
    else ADD_FAILURE() << "still waiting for a tool after a minute";
}

// A test whose body runs withinAMinute.
#define TOOL_TEST(suite, name)                        \
    void suite##name();                               \
    TEST(suite, name) { withinAMinute(suite##name); } \
    void suite##name()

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

TOOL_TEST(ToolRunner, WritesTheOutputIntoTheCallsFile) {
    std::string folder = platform::makeTemporaryFolder().value;
    ToolCall call = shell("echo kept; echo dropped >&2", "echo kept& echo dropped>&2", Errors::Dropped);
    call.outputFile = platform::temporaryFile(folder, 0, ".out");
    ToolRunner tools;
    EXPECT_EQ(runQuietly(tools, call), 0);
    EXPECT_EQ(platform::readFile(call.outputFile).value, onWindows() ? "kept\r\n" : "kept\n");
    platform::removeTemporaryFolder(folder);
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

TEST(ToolRunner, SaysWhereItsErrorsWouldStandThatAToolCannotStart) {
    ToolRunner tools;
    EXPECT_EQ(runQuietly(tools, missing), platform::kNotStarted);
    EXPECT_EQ(eachLine(tools, missing, [](const std::string&) {}), platform::kNotStarted);
    for (const char* tag : {"", "[Pixel_7] "}) {
        Console console(tag);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(show(tools, console, missing), platform::kNotStarted);
        std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, std::string(tag) +
                            "Could not start vantrel-no-such-tool-here: it is neither in the tools folder nor on the "
                            "search path.\n");
    }
}

TEST(ToolRunner, RunsNothingLongerThanTheSystemTakesAndSaysSo) {
    ToolRunner tools;
    Console console;
    ToolCall tooLong = shell("echo", "echo");
    tooLong.words.push_back(std::string(200000, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(show(tools, console, tooLong), platform::kTooLong);
    EXPECT_EQ(output(tools, tooLong, 10).status, platform::kTooLong);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("A command line would be longer than ") + platform::commandLineLimit() +
                  ", so it was not run.\n");
    EXPECT_TRUE(platform::fitsCommandLine({"echo", std::string(30000, 'x')}));
}

TOOL_TEST(ToolRunner, WatchedToolsShowTheirOutputAndErrorsAndHandThemOn) {
    for (const char* tag : {"", "[Pixel_7] "}) {
        ToolRunner tools;
        Console console(tag);
        Strings seen;
        testing::internal::CaptureStdout();
        int status = watch(tools, console, shell("echo Performing; echo Failure >&2; exit 1",
                                                 "echo Performing& echo Failure>&2& exit 1"),
                           [&](const std::string& line) { seen.push_back(line); });
        Strings shown = linesOf(testing::internal::GetCapturedStdout());
        EXPECT_EQ(status, 1);
        EXPECT_EQ(seen, (Strings{"Performing", "Failure"}));
        EXPECT_EQ(shown, (Strings{tag + seen[0], tag + seen[1]}));
    }
}

TOOL_TEST(Console, TagsEveryWholeLineWhenShared) {
    Console tagged("[Pixel_7] ");
    EXPECT_TRUE(tagged.shared());
    testing::internal::CaptureStdout();
    tagged.say("Installing APK: a.apk\nInstall");
    tagged.say("ing APK: b.apk\n");
    // A tool's output reaches the console tagged.
    ToolRunner tools;
    show(tools, tagged, shell("echo adb says", "echo adb says"));
    // No tag stands alone on a line.
    tagged.say("\nMagisk Found!\n\n");
    tagged.say("unended");
    tagged.finish();
    EXPECT_EQ(linesOf(testing::internal::GetCapturedStdout()),
              (Strings{"[Pixel_7] Installing APK: a.apk", "[Pixel_7] Installing APK: b.apk", "[Pixel_7] adb says",
                       "[Pixel_7] Magisk Found!", "[Pixel_7] unended"}));
}

TEST(Console, WritesUntaggedTextAsItIs) {
    Console alone;
    EXPECT_FALSE(alone.shared());
    testing::internal::CaptureStdout();
    alone.say("Pushing ZIP: m.zip\nno break");
    alone.finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pushing ZIP: m.zip\nno break");
}

}  // namespace
