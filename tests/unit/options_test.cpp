#include <gtest/gtest.h>

#include "launcher/options.h"

namespace {

using Args = std::vector<std::string>;

TEST(Options, AreOnlyTheExactSpellings) {
    Options o = parseOptions({"-s", "R58M", "-x.apk", "a.apk", "--grant", "--all-devices", "-S", "--to", "/sdcard/Download",
                              "--user", "10", "--downgrade", "--reboot", "--", "-g", "--help"});
    EXPECT_EQ(o.serial, "R58M");
    EXPECT_EQ(o.files, (Args{"-x.apk", "a.apk", "-S", "-g", "--help"}));
    EXPECT_TRUE(o.grant && o.allDevices && o.downgrade && o.reboot);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.user, "10");
    EXPECT_EQ(o.pushFolder, "/sdcard/Download");
    EXPECT_TRUE(o.error.empty());
}

TEST(Options, HelpAndVersion) {
    EXPECT_TRUE(parseOptions({"-h"}).help);
    EXPECT_TRUE(parseOptions({"a.apk", "--help"}).help);
    EXPECT_TRUE(parseOptions({"--version"}).version);
    EXPECT_TRUE(parseOptions({"-g"}).grant);
    EXPECT_TRUE(parseOptions({}).files.empty());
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
        std::string error = parseOptions(c.args).error;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
}

}  // namespace
