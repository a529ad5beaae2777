// What each split name (a file name's or an .xapk id) stands for.
#include <gtest/gtest.h>

#include "bundles/split_set.h"

namespace {

using Strings = std::vector<std::string>;

TEST(SplitFromName, ModuleSplitIdAndQualifier) {
    using Ints = std::vector<int>;
    struct {
        const char* name;
        const char* module;
        const char* splitId;
        bool master;
        Strings abis;
        Ints dpis;
        Strings languages;
    } cases[] = {
        {"", "base", "", true, {}, {}, {}},
        {"base", "base", "", true, {}, {}, {}},
        {"config.arm64_v8a", "base", "config.arm64_v8a", false, {"arm64-v8a"}, {}, {}},
        {"config.armeabi_v7a", "base", "config.armeabi_v7a", false, {"armeabi-v7a"}, {}, {}},
        {"config.x86_64", "base", "config.x86_64", false, {"x86_64"}, {}, {}},
        {"config.riscv64", "base", "config.riscv64", false, {"riscv64"}, {}, {}},
        {"config.xxhdpi", "base", "config.xxhdpi", false, {}, {480}, {}},
        {"config.tvdpi", "base", "config.tvdpi", false, {}, {213}, {}},
        {"config.ldpi", "base", "config.ldpi", false, {}, {120}, {}},
        {"config.de", "base", "config.de", false, {}, {}, {"de"}},
        {"config.fil", "base", "config.fil", false, {}, {}, {"fil"}},
        {"camera", "camera", "camera", true, {}, {}, {}},
        {"camera.config.xxxhdpi", "camera", "camera.config.xxxhdpi", false, {}, {640}, {}},
        {"camera.config.x86", "camera", "camera.config.x86", false, {"x86"}, {}, {}},
        // Neither ABI, density nor language: a dimension nothing here can judge.
        {"config.astc", "base", "config.astc", false, {}, {}, {}},
        {"config.arm64-v8a", "base", "config.arm64-v8a", false, {}, {}, {}},
        {"config.DE", "base", "config.DE", false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SplitApk split = splitFromName("x.apk", c.name);
        EXPECT_EQ(split.entry, "x.apk");
        EXPECT_EQ(split.module, c.module) << c.name;
        EXPECT_EQ(split.splitId, c.splitId) << c.name;
        EXPECT_EQ(split.master, c.master) << c.name;
        EXPECT_EQ(split.targeting.abi.value, c.abis) << c.name;
        EXPECT_EQ(split.targeting.density.value, c.dpis) << c.name;
        EXPECT_EQ(split.targeting.language.value, c.languages) << c.name;
    }
}

}  // namespace
