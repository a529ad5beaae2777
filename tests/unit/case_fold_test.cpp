#include <gtest/gtest.h>

#include "util/case_fold.h"

namespace {

// What the Linux kernel's utf8 casefold (NFD, default-ignorables left out,
// full case folding) makes of each name, as ext4 and f2fs compare names in
// Android's shared storage.
TEST(CaseFolded, FoldsNamesAsSharedStorageComparesThem) {
    struct { const char* text; const char* folded; } cases[] = {
        {"Report.TXT", "report.txt"},
        {"/sdcard/Docs/A.jpg", "/sdcard/docs/a.jpg"},
        // Latin, Greek, Cyrillic, Armenian and Deseret capitals; the sign
        // for kelvin and the long s fold to plain letters.
        {"\xC3\x84\xC3\x96\xC3\x9C \xC3\x86", "a\xCC\x88o\xCC\x88u\xCC\x88 \xC3\xA6"},  // ÄÖÜ Æ
        {"\xCE\xA3\xCE\x9F\xCE\xA6", "\xCF\x83\xCE\xBF\xCF\x86"},                    // ΣΟΦ
        {"\xCF\x82", "\xCF\x83"},                                                    // final ς
        {"\xD0\x9F\xD1\x80\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},                    // ПрИ
        {"\xD4\xB1", "\xD5\xA1"},                                                    // Ա
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                                    // 𐐀
        {"\xE2\x84\xAA \xC5\xBF", "k s"},                                            // K (kelvin) ſ
        // Full folding: one letter to several.
        {"Stra\xC3\x9F" "e", "strasse"},                                             // Straße
        {"\xE1\xBA\x9E", "ss"},                                                      // ẞ
        {"\xEF\xAC\x80", "ff"},                                                      // ﬀ
        // No Turkish folding: dotted capital İ keeps its dot as a mark, the
        // dotless ı has no other case, the plain I folds to i.
        {"\xC4\xB0 \xC4\xB1 I", "i\xCC\x87 \xC4\xB1 i"},
        // Canonical decomposition: an accented letter and the letter with a
        // combining accent are one name; marks in their canonical order;
        // Hangul syllables into their jamo; the ohm and angstrom signs.
        {"caf\xC3\xA9.txt", "cafe\xCC\x81.txt"},                                     // café, NFC
        {"cafe\xCC\x81.txt", "cafe\xCC\x81.txt"},                                    // café, NFD
        {"CAF\xC3\x89", "cafe\xCC\x81"},                                             // CAFÉ
        {"a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81"},                                  // acute, dot below
        {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},                    // 한
        {"\xE2\x84\xA6 \xE2\x84\xAB", "\xCF\x89 a\xCC\x8A"},                         // Ω Å
        // Default-ignorable characters are left out: soft hyphen, zero-width
        // joiner and space, a variation selector.
        {"re\xC2\xAD" "port", "report"},
        {"a\xE2\x80\x8D" "b\xE2\x80\x8B" "c", "abc"},
        {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4"},                                // ❤️
        // No compatibility mappings: full-width letters fold among
        // themselves, circled digits and superscripts stay.
        {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                                            // Ａ
        {"\xE2\x91\xA0\xC2\xB2", "\xE2\x91\xA0\xC2\xB2"},                            // ①²
        // Caseless text stays as it is.
        {"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 123_-.", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 123_-."},
        // A name that is not valid UTF-8 the kernel compares byte for byte:
        // it stays whole, its letters unfolded, while the other names of the
        // path fold. A stray byte, a character cut short, an overlong '/',
        // a surrogate.
        {"A\xFF" "B", "A\xFF" "B"},
        {"/sdcard/Docs/R\xC3" "eport.txt", "/sdcard/docs/R\xC3" "eport.txt"},
        {"CAF\xC3\x89/X\xC0\xAF" "Y", "cafe\xCC\x81/X\xC0\xAF" "Y"},
        {"A\xED\xA0\x80", "A\xED\xA0\x80"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(caseFolded(c.text), c.folded) << c.text;
}

TEST(Normalized, DecomposesAndLeavesOutIgnorablesButKeepsLetterCase) {
    struct { const char* text; const char* normalized; } cases[] = {
        {"Caf\xC3\xA9", "Cafe\xCC\x81"},
        {"Re\xC2\xAD" "port", "Report"},
        {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},
        {"Caf\xC3\xA9/A\xFF", "Cafe\xCC\x81/A\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalized(c.text), c.normalized) << c.text;
}

}  // namespace
