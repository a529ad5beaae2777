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
    for (const auto& c : cases) EXPECT_EQ(joined(c.items, ", "), c.text);
}

TEST(AddIfAbsent, KeepsTheFirstOrder) {
    Strings list;
    for (const char* item : {"x86", "arm64-v8a", "x86", "", ""}) addIfAbsent(list, item);
    EXPECT_EQ(list, (Strings{"x86", "arm64-v8a", ""}));
}

TEST(LinesOf, CountsALastLineWithoutBreak) {
    struct { const char* text; Strings lines; } cases[] = {
        {"a\nb\n", {"a", "b"}}, {"a\nb", {"a", "b"}}, {"\n\na", {"", "", "a"}}, {"a\r\n", {"a\r"}}, {"", {}},
    };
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
    for (const auto& c : cases) EXPECT_EQ(fileNameOf(c.path, c.separators), c.name) << c.path;
}

TEST(Trimmed, TakesBlanksOffBothEndsOnly) {
    struct { const char* text; const char* trimmed; } cases[] = {
        {" 2", "2"}, {"\t a b \t", "a b"}, {"a", "a"}, {"  ", ""}, {"", ""}, {" \n ", "\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.text), c.trimmed) << c.text;
}

TEST(Printable, ShowsEachControlCharacterAsAQuestionMark) {
    EXPECT_EQ(printable("a\x1b]0;title\x07" "b\nc\x7f" "\xc3\xa9 \t"), "a?]0;title?b?c?\xc3\xa9 ?");
}

}  // namespace
