/*
 * shellQuoted wraps a word in single quotes and writes each single quote inside it as '\'' so that
 * a POSIX shell reads every byte literally. shownAsTyped joins a command's words with spaces and
 * quotes only the words that are empty or that hold spaces, quotes, "*", "$" or backslashes.
 */
#include <gtest/gtest.h>

#include "tools/shell_words.h"

namespace {

TEST(ShellQuoted, KeepsEveryByteBetweenSingleQuotes) {
    EXPECT_EQ(shellQuoted("it's $HOME `x` \"q\""), "'it'\\''s $HOME `x` \"q\"'");
    EXPECT_EQ(shellQuoted(""), "''");
    EXPECT_EQ(shellQuoted("''"), "''\\'''\\'''");
}

TEST(ShownAsTyped, QuotesOnlyTheWordsThatNeedIt) {
    EXPECT_EQ(shownAsTyped({"adb", "-d", "install", "/home/u/My Apps/a.apk"}),
              "adb -d install '/home/u/My Apps/a.apk'");
    EXPECT_EQ(shownAsTyped({"adb", "-s", "192.168.1.7:5555", "shell", "su", "-c", "'magisk -V'"}),
              "adb -s 192.168.1.7:5555 shell su -c ''\\''magisk -V'\\'''");
    EXPECT_EQ(shownAsTyped({"7za", "e", "@/tmp/x/0.list", "", "a*b", "$x", "C:\\dl\\a.apk"}),
              "7za e @/tmp/x/0.list '' 'a*b' '$x' 'C:\\dl\\a.apk'");
}

}  // namespace
