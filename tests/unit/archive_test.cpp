#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tools/archive.h"

namespace {

bool onWindows() { return platform::pathSeparator() == '\\'; }

TEST(ArchiveCommands, AddOptionsOnlyWhereTheNameNeedsThem) {
    struct { std::string actual; const char* posix; const char* windows; } cases[] = {
        {listingCommand("m.zip"), "7za l 'm.zip'", "7za l \"m.zip\""},
        {listingCommand("-d.zip"), "7za l -- '-d.zip'", "7za l -- \"-d.zip\""},
        {listingCommand("a*b?.zip"), "7za l -spd 'a*b?.zip'", "7za l -spd \"a*b?.zip\""},
        {entryListCommand("-a*.apks"), "7za l -slt -spd -- '-a*.apks'", "7za l -slt -spd -- \"-a*.apks\""},
        // Entry names are never patterns nor switches.
        {extractCommand("a.apks", "/t", {"*.apk", "-x.apk"}),
         "7za x -y -spd '-o/t' -- 'a.apks' '*.apk' '-x.apk' >/dev/null 2>&1",
         "7za x -y -spd \"-o/t\" -- \"a.apks\" \"*.apk\" \"-x.apk\" >nul 2>nul"},
        {entryContentCommand("-a*.apk", "AndroidManifest.xml"),
         "7za x -so -spd -- '-a*.apk' 'AndroidManifest.xml' 2>/dev/null",
         "7za x -so -spd -- \"-a*.apk\" \"AndroidManifest.xml\" 2>nul"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, onWindows() ? c.windows : c.posix);
}

}  // namespace
