#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tools/archive.h"
#include "util/text.h"

namespace {

using Words = std::vector<std::string>;

std::string here(const char* name) { return platform::pathIn(".", name); }

TEST(ArchiveCommands, NeverCarryAnEntryNameAndNeverPrompt) {
    struct {
        ToolCall call;
        Words words;
        Errors errors;
    } cases[] = {
        {entryListCommand("m.zip"), {"7za", "l", "-ba", "-slt", "-p", "-sccUTF-8", "-spd", "m.zip"}, Errors::Shown},
        // A name that starts with '-' is never a switch.
        {entryListCommand("-a*.apks"), {"7za", "l", "-ba", "-slt", "-p", "-sccUTF-8", "-spd", here("-a*.apks")},
         Errors::Shown},
        {readEntryCommand("a.apks", "/t/list"), {"7za", "e", "-so", "-y", "-p", "-scsUTF-8", "-spd", "a.apks", "@/t/list"},
         Errors::Dropped},
        {readEntryCommand("-a.apks", "/t/list"),
         {"7za", "e", "-so", "-y", "-p", "-scsUTF-8", "-spd", here("-a.apks"), "@/t/list"}, Errors::Dropped},
        // A name of the program's own, at the archive's root: never a pattern.
        {entryContentCommand("-a*.apk", "AndroidManifest.xml"),
         {"7za", "e", "-so", "-y", "-p", "-scsUTF-8", "-spd", here("-a*.apk"), "AndroidManifest.xml"},
         Errors::Dropped},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call.words, c.words);
        EXPECT_EQ(c.call.errors, c.errors) << c.words.back();
    }
}

// A dry run reads listings and tables of contents, and unpacks nothing.
TEST(ArchiveCommands, AreAskedByADryRunOnlyToBeRead) {
    EXPECT_TRUE(entryListCommand("a.apks").asks);
    EXPECT_TRUE(readEntryCommand("a.apks", "/t/list").asks);
    EXPECT_TRUE(entryContentCommand("a.apk", "AndroidManifest.xml").asks);
    ToolCall unpack = unpackEntriesCommand("a.apks", "/t/list");
    EXPECT_FALSE(unpack.asks);
    EXPECT_EQ(unpack.words, readEntryCommand("a.apks", "/t/list").words);
}

TEST(ArchiveCommands, QuoteTheListedNameSoThatItsBlanksStay) {
    EXPECT_EQ(listFileText("  a \"b\".apk "), "\"  a \"b\".apk \"\n");
}

std::vector<ArchiveEntry> entriesOf(const std::string& text) {
    std::vector<ArchiveEntry> entries;
    EntryListing listing([&](const ArchiveEntry& entry) { entries.push_back(entry); });
    for (const std::string& line : linesOf(text)) listing.add(line);
    listing.end();
    return entries;
}

TEST(EntryListing, GivesEachEntryWithItsFolderSizeAndEncryption) {
    std::vector<ArchiveEntry> entries = entriesOf(
        "Path = base.apk\nFolder = -\nSize = 1234\nPacked Size = 99\nEncrypted = -\nComment = Path = x\n\n"
        "Path = lib\nFolder = +\nSize = \n\n"
        "Path =  spaced = name \nSize = 9999999999999999999\nEncrypted = +\n");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "base.apk");
    EXPECT_FALSE(entries[0].folder || entries[0].encrypted);
    EXPECT_EQ(entries[0].size, 1234u);
    EXPECT_EQ(entries[1].path, "lib");
    EXPECT_TRUE(entries[1].folder);
    EXPECT_FALSE(entries[1].size);
    EXPECT_EQ(entries[2].path, " spaced = name ");
    EXPECT_TRUE(entries[2].encrypted);
    EXPECT_EQ(entries[2].size, 9999999999999999999u);
}

TEST(EntryListing, TakesNothingBeforeTheFirstPath) {
    EXPECT_TRUE(entriesOf("Folder = +\nSize = 3\nERROR: cannot open\n").empty());
}

}  // namespace
