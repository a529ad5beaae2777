#include <gtest/gtest.h>

#include "launcher/options.h"

namespace {

using Args = std::vector<std::string>;

// The files a test says exist: "-x.apk" and "-S" do, nothing else.
bool someFiles(const std::string& name) { return name == "-x.apk" || name == "-S"; }

Result<Options> parse(const Args& args) { return parseOptions(args, someFiles); }

TEST(Options, AreOnlyTheExactSpellings) {
    Result<Options> parsed = parse({"-s", "R58M", "-x.apk", "a.apk", "--grant", "-S", "--to", "/sdcard/Download",
                                    "--user", "10", "--downgrade", "--reboot", "--replace", "--bypass-low-target-sdk-block",
                                    "--", "-g", "--help", "--frobnicate"});
    EXPECT_EQ(parsed.failure, std::nullopt);
    const Options& o = parsed.value;
    EXPECT_EQ(o.serial, "R58M");
    EXPECT_EQ(o.files, (Args{"-x.apk", "a.apk", "-S", "-g", "--help", "--frobnicate"}));
    EXPECT_TRUE(o.grant && o.downgrade && o.reboot && o.replace && o.bypassLowTargetSdk);
    EXPECT_FALSE(o.help || o.allDevices);
    EXPECT_EQ(o.user, "10");
    EXPECT_EQ(o.pushFolder, "/sdcard/Download");
}

TEST(Options, HelpAndVersion) {
    EXPECT_TRUE(parse({"-h"}).value.help);
    EXPECT_TRUE(parse({"a.apk", "--help"}).value.help);
    EXPECT_TRUE(parse({"--version"}).value.version);
    EXPECT_TRUE(parse({"-g"}).value.grant);
    EXPECT_TRUE(parse({}).value.files.empty());
}

TEST(Options, AValueMayFollowAnEqualsSign) {
    const Options o = parse({"--user=10", "--to=/sdcard/My Files", "--to=/sdcard/a=b", "x.jpg"}).value;
    EXPECT_EQ(o.user, "10");
    EXPECT_EQ(o.pushFolder, "/sdcard/a=b");
    EXPECT_EQ(o.files, Args{"x.jpg"});
}

TEST(Options, AWrongOrUnknownOptionIsAnError) {
    struct { Args args; const char* says; } cases[] = {
        {{"a.apk", "-s"}, "-s needs"},
        {{"-s", ""}, "-s needs"},
        {{"--user"}, "--user needs"},
        {{"--user", "ten"}, "--user needs"},
        {{"--user", "-1"}, "--user needs"},
        {{"--user="}, "--user needs"},
        {{"--to"}, "--to needs"},
        {{"--to="}, "--to needs"},
        {{"--reboot=yes"}, "--reboot takes no value"},
        {{"--replace=yes"}, "--replace takes no value"},
        {{"--frobnicate", "a.apk"}, "Unknown option: --frobnicate."},
        {{"-x"}, "Unknown option: -x."},
        {{"-"}, "Unknown option: -."},
        {{"--User=10"}, "Unknown option: --User=10."},
        {{"-s", "R58M", "--all-devices"}, "-s and --all-devices cannot go together"},
    };
    for (const auto& c : cases) {
        Failure failure = parse(c.args).failure;
        ASSERT_TRUE(failure) << c.says;
        EXPECT_EQ(failure->rfind(c.says, 0), 0u) << *failure;
    }
    EXPECT_NE(parse({"--frobnicate"}).failure->find("vantrel -- --frobnicate"), std::string::npos);
}

}  // namespace
