#include <gtest/gtest.h>

#include "launcher/options.h"

namespace {

using Args = std::vector<std::string>;

TEST(Options, AreOnlyTheExactSpellings) {
    Result<Options> parsed = parseOptions({"-s", "R58M", "-x.apk", "a.apk", "--grant", "--all-devices", "-S", "--to",
                                           "/sdcard/Download", "--user", "10", "--downgrade", "--reboot", "--", "-g",
                                           "--help"});
    EXPECT_EQ(parsed.failure, std::nullopt);
    const Options& o = parsed.value;
    EXPECT_EQ(o.serial, "R58M");
    EXPECT_EQ(o.files, (Args{"-x.apk", "a.apk", "-S", "-g", "--help"}));
    EXPECT_TRUE(o.grant && o.allDevices && o.downgrade && o.reboot);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.user, "10");
    EXPECT_EQ(o.pushFolder, "/sdcard/Download");
}

TEST(Options, HelpAndVersion) {
    EXPECT_TRUE(parseOptions({"-h"}).value.help);
    EXPECT_TRUE(parseOptions({"a.apk", "--help"}).value.help);
    EXPECT_TRUE(parseOptions({"--version"}).value.version);
    EXPECT_TRUE(parseOptions({"-g"}).value.grant);
    EXPECT_TRUE(parseOptions({}).value.files.empty());
}

TEST(Options, AValueMissingOrWrongIsAnError) {
    struct { Args args; const char* says; } cases[] = {
        {{"a.apk", "-s"}, "-s needs"},
        {{"-s", ""}, "-s needs"},
        {{"--user"}, "--user needs"},
        {{"--user", "ten"}, "--user needs"},
        {{"--user", "-1"}, "--user needs"},
        {{"--to"}, "--to needs"},
    };
    for (const auto& c : cases) {
        Failure failure = parseOptions(c.args).failure;
        ASSERT_TRUE(failure) << c.says;
        EXPECT_EQ(failure->rfind(c.says, 0), 0u) << *failure;
    }
}

}  // namespace
