#include <gtest/gtest.h>

#include "installer/module.h"
#include "tools/archive.h"
#include "installer/root_managers.h"
#include "platform/platform.h"

namespace {

TEST(ListingLine, FindsTheEntryButNotTheArchivesOwnPath) {
    struct { const char* line; const char* path; bool holds; } cases[] = {
        {"2026-01-01 10:00:00 .....  5  5  module.prop", "m.zip", true},
        {"2026-01-01 10:00:00 .....  5  5  sub/module.prop", "m.zip", true},
        {"2026-01-01 10:00:00 .....  5  5  module.prop.bak", "m.zip", true},
        {"2026-01-01 10:00:00 .....  5  5  Module.Prop", "m.zip", false},
        {"Listing archive: /tmp/module.prop/m.zip", "/tmp/module.prop/m.zip", false},
        {"Path = module.prop.zip", "module.prop.zip", false},
        {"ERROR: x/module.prop.zip : x/module.prop.zip", "x/module.prop.zip", false},
        // Taking the path out must not join text into a new hit.
        {"modulem.zip.prop", "m.zip", false},
        {"", "m.zip", false},
    };
    for (const auto& c : cases) EXPECT_EQ(listingLineHolds(c.line, "module.prop", c.path), c.holds) << c.line;
}

TEST(ListingLine, ReadsLongLinesWhole) {
    std::string line(1020, 'x');
    line += "module.prop";  // across the old 1023-byte piece boundary
    EXPECT_TRUE(listingLineHolds(line, "module.prop", "m.zip"));
}

TEST(ListingCommand, AddsOptionsOnlyWhereTheNameNeedsThem) {
    bool windows = platform::pathSeparator() == '\\';
    struct { const char* archive; const char* posix; const char* windows; } cases[] = {
        {"m.zip", "7za l 'm.zip'", "7za l \"m.zip\""},
        {"-d.zip", "7za l -- '-d.zip'", "7za l -- \"-d.zip\""},
        {"a*b?.zip", "7za l -spd 'a*b?.zip'", "7za l -spd \"a*b?.zip\""},
    };
    for (const auto& c : cases) EXPECT_EQ(listingCommand(c.archive), windows ? c.windows : c.posix) << c.archive;
}

TEST(RootManagers, AreTriedMagiskThenAPatchThenKernelSU) {
    const auto& table = rootManagers();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_STREQ(table[0].foundMessage, "\nMagisk Found!");
    EXPECT_STREQ(table[1].foundMessage, "\nAPatch Found!");
    EXPECT_STREQ(table[2].foundMessage, "\nKernelSU Found!");
    EXPECT_STREQ(table[0].install, "magisk --install-module /data/local/tmp/1.zip");
    EXPECT_STREQ(table[2].install, "ksud module install /data/local/tmp/1.zip");
}

}  // namespace
