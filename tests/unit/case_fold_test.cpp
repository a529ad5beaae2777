#include <gtest/gtest.h>

#include "util/case_fold.h"

namespace {

TEST(CaseFolded, FoldsLettersAsSharedStorageComparesNames) {
    struct { const char* text; const char* folded; } cases[] = {
        {"Report.TXT", "report.txt"},
        {"/sdcard/Docs/A.jpg", "/sdcard/docs/a.jpg"},
        // Latin, Greek, Cyrillic, Armenian and Deseret capitals; the sign
        // for kelvin and the long s fold to plain letters.
        {"\xC3\x84\xC3\x96\xC3\x9C \xC3\x86", "\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA6"},      // ÄÖÜ Æ
        {"\xC4\x80\xC4\x82 \xC5\xB8", "\xC4\x81\xC4\x83 \xC3\xBF"},                  // ĀĂ Ÿ
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},                    // ΣΟΦ
        {"\xCF\x82", "\xCF\x83"},                                                    // final ς
        {"\xD0\x9F\xD1\x80\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},                    // ПрИ
        {"\xD4\xB1", "\xD5\xA1"},                                                    // Ա
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                                    // 𐐀
        {"\xE2\x84\xAA \xC5\xBF", "k s"},                                            // K (kelvin) ſ
        // Full folding: one letter to several.
        {"Stra\xC3\x9F" "e", "strasse"},                                             // Straße
        {"\xEF\xAC\x80", "ff"},                                                      // ﬀ
        {"\xE1\xBA\x9E", "ss"},                                                      // ẞ
        // Caseless text and broken UTF-8 stay as they are.
        {"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 123_-.", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 123_-."},
        {"A\xFF\xC3" "B\x80", "a\xFF\xC3" "b\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(caseFolded(c.text), c.folded) << c.text;
}

}  // namespace
