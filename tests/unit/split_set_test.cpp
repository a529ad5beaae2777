// What each split name (a file name's or an .xapk id) stands for.
#include <gtest/gtest.h>

#include "bundles/split_set.h"

namespace {

using Strings = std::vector<std::string>;

// splitFromName reads a split name. An empty name or "base" in any case is base's master.
// "X.config.Y" belongs to module X, and "config.Y" belongs to base. Y is lower-cased and read as
// an ABI (underscores become dashes), a density (given in dpi), a language, a texture format or a
// device tier, and as Unknown otherwise. A name without "config." is its module's master.
TEST(SplitFromName, ModuleSplitIdAndQualifier) {
    using Ints = std::vector<int>;
    // Only the targeting list that matches kind is filled. "config.other_tcf" is a texture split
    // with an empty list, which marks it as the fallback.
    struct {
        const char* name;
        const char* module;
        const char* splitId;
        bool master;
        Qualifier kind;
        Strings abis;
        Ints dpis;
        Strings languages;
        Ints textures;
        Ints tiers;
    } cases[] = {
        {"", "base", "", true, Qualifier::None, {}, {}, {}, {}, {}},
        {"base", "base", "", true, Qualifier::None, {}, {}, {}, {}, {}},
        {"BASE", "base", "", true, Qualifier::None, {}, {}, {}, {}, {}},
        {"config.arm64_v8a", "base", "config.arm64_v8a", false, Qualifier::Abi, {"arm64-v8a"}, {}, {}, {}, {}},
        {"config.ARM64_V8A", "base", "config.arm64_v8a", false, Qualifier::Abi, {"arm64-v8a"}, {}, {}, {}, {}},
        {"config.armeabi_v7a", "base", "config.armeabi_v7a", false, Qualifier::Abi, {"armeabi-v7a"}, {}, {}, {}, {}},
        {"config.x86_64", "base", "config.x86_64", false, Qualifier::Abi, {"x86_64"}, {}, {}, {}, {}},
        {"config.riscv64", "base", "config.riscv64", false, Qualifier::Abi, {"riscv64"}, {}, {}, {}, {}},
        {"config.xxhdpi", "base", "config.xxhdpi", false, Qualifier::Density, {}, {480}, {}, {}, {}},
        {"config.tvdpi", "base", "config.tvdpi", false, Qualifier::Density, {}, {213}, {}, {}, {}},
        {"config.ldpi", "base", "config.ldpi", false, Qualifier::Density, {}, {120}, {}, {}, {}},
        {"config.de", "base", "config.de", false, Qualifier::Language, {}, {}, {"de"}, {}, {}},
        {"config.DE", "base", "config.de", false, Qualifier::Language, {}, {}, {"de"}, {}, {}},
        {"config.fil", "base", "config.fil", false, Qualifier::Language, {}, {}, {"fil"}, {}, {}},
        {"camera", "camera", "camera", true, Qualifier::None, {}, {}, {}, {}, {}},
        {"camera.config.xxxhdpi", "camera", "camera.config.xxxhdpi", false, Qualifier::Density, {}, {640}, {}, {}, {}},
        {"camera.config.x86", "camera", "camera.config.x86", false, Qualifier::Abi, {"x86"}, {}, {}, {}, {}},
        // Texture formats and device tiers, never languages (atc, s3tc, latc have three letters).
        {"config.astc", "base", "config.astc", false, Qualifier::TextureFormat, {}, {}, {}, {kAstc}, {}},
        {"config.atc", "base", "config.atc", false, Qualifier::TextureFormat, {}, {}, {}, {kAtc}, {}},
        {"config.s3tc", "base", "config.s3tc", false, Qualifier::TextureFormat, {}, {}, {}, {kS3tc}, {}},
        {"config.latc", "base", "config.latc", false, Qualifier::TextureFormat, {}, {}, {}, {kLatc}, {}},
        {"config.etc1_rgb8", "base", "config.etc1_rgb8", false, Qualifier::TextureFormat, {}, {}, {}, {kEtc1Rgb8}, {}},
        {"config.three_dc", "base", "config.three_dc", false, Qualifier::TextureFormat, {}, {}, {}, {kThreeDc}, {}},
        {"game.config.ETC2", "game", "game.config.etc2", false, Qualifier::TextureFormat, {}, {}, {}, {kEtc2}, {}},
        {"config.other_tcf", "base", "config.other_tcf", false, Qualifier::TextureFormat, {}, {}, {}, {}, {}},
        {"config.tier_1", "base", "config.tier_1", false, Qualifier::DeviceTier, {}, {}, {}, {}, {1}},
        {"config.tier_12", "base", "config.tier_12", false, Qualifier::DeviceTier, {}, {}, {}, {}, {12}},
        // Nothing here knows these.
        {"config.arm64-v8a", "base", "config.arm64-v8a", false, Qualifier::Unknown, {}, {}, {}, {}, {}},
        {"config.tier_x", "base", "config.tier_x", false, Qualifier::Unknown, {}, {}, {}, {}, {}},
        {"config.latam", "base", "config.latam", false, Qualifier::Unknown, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // entry is always the file name passed in, whatever the split name says.
        SplitApk split = splitFromName("x.apk", c.name);
        EXPECT_EQ(split.entry, "x.apk");
        EXPECT_EQ(split.module, c.module) << c.name;
        EXPECT_EQ(split.splitId, c.splitId) << c.name;
        EXPECT_EQ(split.master, c.master) << c.name;
        // From the last three cases: the dashed ABI form is not accepted in a name, a tier needs
        // digits after "tier_", and a five-letter word is no language.
        EXPECT_EQ(split.qualifier, c.kind) << c.name;
        EXPECT_EQ(split.targeting.abi.value, c.abis) << c.name;
        EXPECT_EQ(split.targeting.density.value, c.dpis) << c.name;
        EXPECT_EQ(split.targeting.language.value, c.languages) << c.name;
        EXPECT_EQ(split.targeting.textureFormat.value, c.textures) << c.name;
        EXPECT_EQ(split.targeting.deviceTier.value, c.tiers) << c.name;
    }
}

// Whatever the set lists, no install takes more APKs than an app is made of.
TEST(ChooseSplits, RefusesMoreApksForTheDeviceThanAnyAppIsMadeOf) {
    DeviceSpec phone;
    phone.abis = {"arm64-v8a"};
    phone.sdk = 33;
    // Each extra module has only a master, so on this arm64 phone at API 33 every APK is chosen.
    // 1000 are taken, and 1001 fail with the message and no APKs.
    for (size_t count : {1000, 1001}) {
        std::vector<SplitApk> splits{splitFromName("base.apk", "base")};
        for (size_t i = 1; i < count; ++i) {
            std::string module = "m" + std::to_string(i);
            splits.push_back(splitFromName(module + ".apk", module));
        }
        Result<BundleChoice> choice = chooseSplits(splits, phone);
        EXPECT_EQ(choice.value.apks.size(), count == 1000 ? 1000u : 0u);
        EXPECT_EQ(choice.failure, count == 1000 ? std::nullopt
                                                : std::optional<std::string>("The bundle has 1001 APKs, more than any "
                                                                             "app is made of (1000 at most), so it is "
                                                                             "refused."));
    }
}

}  // namespace
