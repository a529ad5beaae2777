// The command line a Windows program is started with, read back as its C
// runtime reads it. Under Windows (or Wine) CommandLineToArgvW judges; on
// every system a model of the same rules does.
#include <gtest/gtest.h>

#include "command_line_reader.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

using Strings = std::vector<std::string>;

// Covers spaces, the empty string, lone and embedded quotes, runs of backslashes with and without
// a following quote, a trailing backslash, tabs, shell metacharacters, UTF-8 text, a leading dash
// and an argument made only of spaces.
const Strings kTorture = {
    "plain", "with blank", "", "\"", "a\"b", "a\\\"b", "C:\\dl\\", "C:\\dl\\\\", "C:\\some dir\\", "\\\\server\\share",
    "back\\slash", "\\\"", "tab\there", "50%PATH%off.apk", "a^b!c.apk", "it's [v2] =x+y;z.apk", "a & b | c < d > e",
    "(x)", "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80.apk", "-d", "@list", "trailing \\", "\"quoted\"", "  ",
};

// Places the argument between a program path containing a space and a following word, so quoting
// and word separation are both checked. readBackArguments returns the words after the program
// name, which is why only two are expected.
TEST(WindowsCommandLine, ReadsBackEveryArgumentAsItWasGiven) {
    for (const std::string& argument : kTorture) {
        Strings words{"C:\\Program Files\\vantrel\\bin\\adb.exe", argument, "next"};
        std::string line = platform::windowsCommandLine(words);
        EXPECT_EQ(readBackArguments(line), (Strings{argument, "next"})) << line;
#ifdef _WIN32
        int count = 0;
        // Sizes the buffer so the UTF-16 text cannot run past it: it never needs more units than
        // the UTF-8 line has bytes. With -1 as the length, the returned count includes the
        // terminator, which the subtraction drops.
        std::wstring wide(line.size() * 2 + 1, L'\0');
        wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wide.data(),
                                                             static_cast<int>(wide.size()))) - 1);
        wchar_t** read = CommandLineToArgvW(wide.c_str(), &count);
        // ASSERT ends the test when the count is wrong, so read is never indexed past what it
        // holds.
        ASSERT_EQ(count, 3) << line;
        Strings narrowed;
        for (int i = 0; i < count; ++i) {
            char buffer[4096];
            WideCharToMultiByte(CP_UTF8, 0, read[i], -1, buffer, sizeof buffer, nullptr, nullptr);
            narrowed.push_back(buffer);
        }
        // Frees the array that CommandLineToArgvW returned.
        LocalFree(read);
        EXPECT_EQ(narrowed, words) << line;
#endif
    }
}

// Words without blanks or quotes stay bare; the empty word becomes "".
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    struct { Strings words; const char* line; } cases[] = {
        {{".\\adb.exe", "-d", "install", "C:\\dl\\app.apk"}, ".\\adb.exe -d install C:\\dl\\app.apk"},
        {{".\\adb.exe", "push", "C:\\My Files\\a b.jpg", "/sdcard/a b.jpg"},
         ".\\adb.exe push \"C:\\My Files\\a b.jpg\" \"/sdcard/a b.jpg\""},
        // Backslashes double only before a quote, the closing one included.
        {{"x", "C:\\some dir\\", "a\\\"b", ""}, "x \"C:\\some dir\\\\\" \"a\\\\\\\"b\" \"\""},
        {{"C:\\Program Files\\7-Zip\\7za.exe", "l"}, "\"C:\\Program Files\\7-Zip\\7za.exe\" l"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::windowsCommandLine(c.words), c.line);
}

}  // namespace
