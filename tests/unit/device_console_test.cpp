// The console and the tools shown on it: a tool's lines, its errors and
// why it did not run, with the device's tag where devices share it.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "system_shell.h"
#include "tools/device_console.h"
#include "util/text.h"
#include "within_a_minute.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the same missing tool twice, once untagged and once with a tag. Stdout and stderr are
// captured and joined, so the check holds whichever stream the message goes to. The expected text
// shows the tag placed before the message. show returns platform::kNotStarted here, not a tool
// exit status.
TEST(ShownTool, SaysWhereItsErrorsWouldStandThatItCannotStart) {
    ToolRunner tools;
    for (const char* tag : {"", "[Pixel_7] "}) {
        Console console(tag);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(show(tools, console, kMissingTool), platform::kNotStarted);
        std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, std::string(tag) +
                            "Could not start vantrel-no-such-tool-here: it is neither in the tools folder nor on the "
                            "search path.\n");
    }
}

// One 200000-character word is pushed onto an echo call, so the command line is longer than
// platform::commandLineLimit(). show then returns platform::kTooLong without running anything.
// Only stderr is checked, and that message names the limit itself.
TEST(ShownTool, SaysThatItsCommandLineIsLongerThanTheSystemTakes) {
    ToolRunner tools;
    Console console;
    ToolCall tooLong = shell("echo", "echo");
    tooLong.words.push_back(std::string(200000, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(show(tools, console, tooLong), platform::kTooLong);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("A command line would be longer than ") + platform::commandLineLimit() +
                  ", so it was not run.\n");
}

// The two strings given to shell are the same command, written once with ';' and once with '&'
// separators. The tool writes one line to stdout and one to stderr, then exits with 1. watch
// returns that status and hands each line to the callback untagged. The console writes both lines
// to stdout, each with the tag in front.
TOOL_TEST(ShownTool, WatchedToolsShowTheirOutputAndErrorsAndHandThemOn) {
    for (const char* tag : {"", "[Pixel_7] "}) {
        ToolRunner tools;
        Console console(tag);
        Strings seen;
        testing::internal::CaptureStdout();
        // The order Performing then Failure is expected in both seen and shown, so the stdout and
        // stderr lines must reach the console in the order the tool wrote them.
        int status = watch(tools, console, shell("echo Performing; echo Failure >&2; exit 1",
                                                 "echo Performing& echo Failure>&2& exit 1"),
                           [&](const std::string& line) { seen.push_back(line); });
        Strings shown = linesOf(testing::internal::GetCapturedStdout());
        EXPECT_EQ(status, 1);
        EXPECT_EQ(seen, (Strings{"Performing", "Failure"}));
        EXPECT_EQ(shown, (Strings{tag + seen[0], tag + seen[1]}));
    }
}

// A tag goes only at the start of a whole line. A line split over two say calls gets one tag, and
// the expected list has no blank or bare-tag entries. finish closes the unended last line, which
// still carries its tag.
TOOL_TEST(Console, TagsEveryWholeLineWhenShared) {
    Console tagged("[Pixel_7] ");
    EXPECT_TRUE(tagged.shared());
    testing::internal::CaptureStdout();
    // This say stops mid-word. The second say must continue the same line and add no second tag,
    // which gives "Installing APK: b.apk" exactly one.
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

// With no tag, shared() is false and text passes through byte for byte. finish adds no line break
// after the unended "no break".
TEST(Console, WritesUntaggedTextAsItIs) {
    Console alone;
    EXPECT_FALSE(alone.shared());
    testing::internal::CaptureStdout();
    alone.say("Pushing ZIP: m.zip\nno break");
    alone.finish();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pushing ZIP: m.zip\nno break");
}

}  // namespace
