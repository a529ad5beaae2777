/*
 * Tests the cmd.exe quoting helpers. passesCmdQuotes refuses only arguments holding a double
 * quote, a carriage return or a line feed, since inside quotes cmd leaves &, |, <, >, ^,
 * parentheses and ! as they are. cmdQuote wraps the argument in double quotes. It doubles the
 * backslashes that would stand right before a closing quote, and closes and reopens the quotes
 * around each '%'.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(CmdQuotes, RefuseWhatCmdWouldChange) {
    struct { const char* argument; bool passes; } cases[] = {
        {"C:\\dl\\app.apk", true},
        {"", true},
        {"a & b | c < d > e ^ f (g).apk", true},  // literal inside the quotes
        {"wow!.apk", true},                       // no delayed expansion
        {"100% real.apk", true},                  // one '%' names no variable
        {"it's.apk", true},
        {"\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80.apk", true},
        {"quote\"d.apk", false},
        {"\"", false},
        {"line\nbreak.apk", false},
        {"carriage\rreturn.apk", false},
        {"%PATH%.apk", true},  // cmdQuote keeps it from expanding
        {"50% off 20%.apk", true},
    };
    // Percent signs pass here because cmdQuote later puts each one outside the quotes.
    for (const auto& c : cases) EXPECT_EQ(platform::passesCmdQuotes(c.argument), c.passes) << c.argument;
}

TEST(CmdQuotes, EncloseTheArgumentWithoutEscapingTheClosingQuote) {
    struct { const char* argument; const char* quoted; } cases[] = {
        {"C:\\dl\\a b.jpg", "\"C:\\dl\\a b.jpg\""},
        {"a b & c ^ (d).apk", "\"a b & c ^ (d).apk\""},
        {"C:\\some.dir\\", "\"C:\\some.dir\\\\\""},
        {"C:\\x\\\\", "\"C:\\x\\\\\\\\\""},
        {"\\", "\"\\\\\""},
        {"", "\"\""},
    };
    // Backslashes inside the text stay single. Only a run at the end is doubled, since it meets
    // the closing quote: "\" becomes "\\" inside the quotes.
    for (const auto& c : cases) EXPECT_EQ(platform::cmdQuote(c.argument), c.quoted) << c.argument;
}

TEST(CmdQuotes, PutEveryPercentSignOutsideTheQuotes) {
    struct { const char* argument; const char* quoted; } cases[] = {
        {"a%PATH%b.apk", "\"a\"%\"PATH\"%\"b.apk\""},
        {"100%", "\"100\"%\"\""},
        {"100%.apk", "\"100\"%\".apk\""},
        {"a\\%OS%.apk", "\"a\\\\\"%\"OS\"%\".apk\""},
        {"C:\\%x", "\"C:\\\\\"%\"x\""},  // the backslash before the quote is doubled
    };
    // "100%" becomes "100" then % then "", so no text follows a percent sign inside the same
    // quotes. In "a\%OS%" the backslash ends a quoted run, so it is doubled.
    for (const auto& c : cases) EXPECT_EQ(platform::cmdQuote(c.argument), c.quoted) << c.argument;
}

}  // namespace
