/*
 * Tests the text helpers: lower-casing that changes ASCII only, joining, adding to a list without
 * doubles, splitting into lines, taking a file name, trimming blanks, and printable, which shows
 * control characters and broken UTF-8 as "?".
 */
#include <gtest/gtest.h>

#include "util/text.h"

namespace {

using Strings = std::vector<std::string>;

TEST(LowerCase, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(lowerCase("APK.Apk-ZIP_9"), "apk.apk-zip_9");
    EXPECT_EQ(lowerCase("\xC3\x84pfel"), "\xC3\x84pfel");  // not ASCII: left as it is
    EXPECT_EQ(lowerCase(""), "");
}

TEST(Joined, PutsTheSeparatorBetweenItems) {
    struct { Strings items; const char* text; } cases[] = {
        {{"a", "b", "c"}, "a, b, c"}, {{"a"}, "a"}, {{}, ""}, {{"", ""}, ", "},
    };
    // An empty list gives "", and two empty items still give one separator.
    for (const auto& c : cases) EXPECT_EQ(joined(c.items, ", "), c.text);
}

TEST(AddIfAbsent, KeepsTheFirstOrder) {
    Strings list;
    // An empty string is an item like any other, so it is kept once.
    for (const char* item : {"x86", "arm64-v8a", "x86", "", ""}) addIfAbsent(list, item);
    EXPECT_EQ(list, (Strings{"x86", "arm64-v8a", ""}));
}

TEST(LinesOf, CountsALastLineWithoutBreak) {
    struct { const char* text; Strings lines; } cases[] = {
        {"a\nb\n", {"a", "b"}}, {"a\nb", {"a", "b"}}, {"\n\na", {"", "", "a"}}, {"a\r\n", {"a\r"}}, {"", {}},
    };
    // Only "\n" ends a line, and "\r" stays in it. A final break adds no empty line, and empty
    // text has no lines.
    for (const auto& c : cases) EXPECT_EQ(linesOf(c.text), c.lines) << c.text;
}

TEST(FileNameOf, IsTheTextAfterTheLastSeparator) {
    struct { const char* path; const char* separators; const char* name; } cases[] = {
        {"C:\\dl\\photo.jpg", "\\", "photo.jpg"},
        {"photo.jpg", "\\", "photo.jpg"},
        {"C:/dl/photo.jpg", "\\", "C:/dl/photo.jpg"},
        {"C:photo.jpg", "\\", "C:photo.jpg"},
        {"C:\\some.dir\\", "\\", ""},
        {"/home/u/a.jpg", "/", "a.jpg"},
        {"apks\\sub/base.apk", "/\\", "base.apk"},
        {"apks/sub\\base.apk", "/\\", "base.apk"},
    };
    // separators is a set of characters, and the last one of any of them counts. A path that ends
    // in a separator gives "", and a drive letter's colon is no separator.
    for (const auto& c : cases) EXPECT_EQ(fileNameOf(c.path, c.separators), c.name) << c.path;
}

TEST(Trimmed, TakesBlanksOffBothEndsOnly) {
    struct { const char* text; const char* trimmed; } cases[] = {
        {" 2", "2"}, {"\t a b \t", "a b"}, {"a", "a"}, {"  ", ""}, {"", ""}, {" \n ", "\n"},
    };
    // Only spaces and tabs are trimmed: a newline inside the blanks is kept.
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.text), c.trimmed) << c.text;
}

TEST(Printable, ShowsEachControlCharacterAsAQuestionMark) {
    struct { std::string text, shown; } cases[] = {
        {"a\x1b]0;title\x07" "b\nc\x7f" "\xc3\xa9 \t", "a?]0;title?b?c?\xc3\xa9 ?"},
        // C1 controls, as UTF-8 and as bare bytes (CSI, OSC, ST, NEL).
        {"a\xc2\x9b" "8mb\xc2\x9d" "0;t\xc2\x9c" "c\xc2\x85", "a?8mb?0;t?c?"},
        {"a\x9b" "8m\x9d\x80", "a?8m??"},
        // Text direction overrides and isolates.
        {"a\u202eb\u2066c\u2069", "a?b?c?"},
        // Broken UTF-8: stray continuation, overlong, surrogate, cut short.
        {"\x80\xc0\xaf\xed\xa0\x80\xe2\x82", "????????"},
        // Letters whose UTF-8 holds bytes 0x80 to 0x9F stay.
        {"\xc4\x80 \xe2\x80\x94 \xf0\x9f\x98\x80 \xc2\xa0", "\xc4\x80 \xe2\x80\x94 \xf0\x9f\x98\x80 \xc2\xa0"},
    };
    // A valid UTF-8 C1 control or direction override becomes one "?". Broken UTF-8 becomes one "?"
    // per byte: the 8 bytes of that case give 8.
    for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
    // The limit counts characters, not bytes: 3 keeps é, t, é (5 bytes) and drops the escape byte.
    EXPECT_EQ(printable("\xc3\xa9t\xc3\xa9\x1b", 3), "\xc3\xa9t\xc3\xa9");
}

}  // namespace
