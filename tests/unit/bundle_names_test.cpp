// SAI .apks and .apkm: what each file name stands for, and the choice.
#include <gtest/gtest.h>

#include "installer/bundle_choice.h"
#include "installer/split_set.h"

namespace {

using Strings = std::vector<std::string>;

// Each case gives splitFromName the entry path and a split name, and the test expects this: the
// module is the part before ".config.", or "base" when the name is empty, is "base" or starts with
// "config."; a name with no config part is the module's own (master) APK; the qualifier after
// "config." fills at most one of ABI, density or language. For example, "camera.config.xxxhdpi"
// gives module "camera", not master, density 640.
TEST(SplitFromName, ModuleSplitIdAndQualifier) {
    using Ints = std::vector<int>;
    struct {
        const char* name;
        const char* module;
        const char* splitId;
        // True only for a module's own APK ("", "base", "camera"), false for every config split.
        bool master;
        // ABI qualifiers are written with underscores in the name and expected with hyphens, so
        // "arm64_v8a" gives "arm64-v8a" while "config.arm64-v8a" matches nothing.
        Strings abis;
        // Density qualifiers map to dpi values, for example "tvdpi" to 213 and "ldpi" to 120.
        Ints dpis;
        // Language qualifiers are taken as written in lower case; "config.DE" is expected to match
        // no language.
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
        // The entry path is passed through unchanged, whatever the split name is.
        EXPECT_EQ(split.entry, "x.apk");
        EXPECT_EQ(split.module, c.module) << c.name;
        EXPECT_EQ(split.splitId, c.splitId) << c.name;
        EXPECT_EQ(split.master, c.master) << c.name;
        EXPECT_EQ(split.targeting.abi.value, c.abis) << c.name;
        EXPECT_EQ(split.targeting.density.value, c.dpis) << c.name;
        EXPECT_EQ(split.targeting.language.value, c.languages) << c.name;
    }
}

// A listing as an .apks or .apkm holds it: a base with ABI, density and language splits, a feature
// module "camera" with its own config splits, and non-APK entries that the choice must pass over.
const Strings saiSet{"base.apk",
                     "split_config.arm64_v8a.apk",
                     "split_config.armeabi_v7a.apk",
                     "split_config.x86.apk",
                     "split_config.mdpi.apk",
                     "split_config.xhdpi.apk",
                     "split_config.xxhdpi.apk",
                     "split_config.de.apk",
                     "split_config.en.apk",
                     "split_config.fr.apk",
                     "split_camera.apk",
                     "split_camera.config.arm64_v8a.apk",
                     "split_camera.config.armeabi_v7a.apk",
                     "split_camera.config.xxhdpi.apk",
                     "split_camera.config.mdpi.apk",
                     "meta.sai_v2.json",
                     "icon.png",
                     "META-INF/MANIFEST.MF",
                     "APKM_installer.url"};

// A DeviceSpec is ABIs in order of preference, SDK level, languages and density in dpi. In the
// second case 240 dpi is 80 from both mdpi (160) and xhdpi (320), and base gets xhdpi; camera has
// only mdpi and xxhdpi (480, 240 away), so it gets mdpi. Within each module, the expected splits
// keep the listing's order.
TEST(ChooseByNames, TakesTheDevicesSplitsPerModule) {
    struct {
        DeviceSpec device;
        Strings apks;
    } cases[] = {
        {{{"arm64-v8a", "armeabi-v7a"}, 33, {"de", "en"}, 440},
         {"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk", "split_config.de.apk",
          "split_config.en.apk", "split_camera.apk", "split_camera.config.arm64_v8a.apk",
          "split_camera.config.xxhdpi.apk"}},
        {{{"armeabi-v7a", "armeabi"}, 24, {"ja"}, 240},
         {"base.apk", "split_config.armeabi_v7a.apk", "split_config.xhdpi.apk", "split_camera.apk",
          "split_camera.config.armeabi_v7a.apk", "split_camera.config.mdpi.apk"}},
        // Density unknown: every density split, so the device picks at run time.
        {{{"arm64-v8a"}, 30, {"fr"}, 0},
         {"base.apk", "split_config.arm64_v8a.apk", "split_config.mdpi.apk", "split_config.xhdpi.apk",
          "split_config.xxhdpi.apk", "split_config.fr.apk", "split_camera.apk", "split_camera.config.arm64_v8a.apk",
          "split_camera.config.xxhdpi.apk", "split_camera.config.mdpi.apk"}},
    };
    for (const auto& c : cases) {
        BundleChoice choice = chooseByNames(saiSet, c.device);
        EXPECT_EQ(choice.error, "");
        EXPECT_EQ(choice.apks, c.apks);
    }
}

// Entries may sit in folders with either separator and are returned with their full paths. The
// base goes first though listed second; "split_x.apk" has no config part, so it is a module's own
// APK and is kept.
TEST(ChooseByNames, KeepsEntryPathsAndTheBaseFirst) {
    BundleChoice choice = chooseByNames({"apks/split_config.de.apk", "apks\\base.apk", "split_x.apk", "x.json"},
                                        {{"x86"}, 30, {"de"}, 480});
    EXPECT_EQ(choice.error, "");
    EXPECT_EQ(choice.apks, (Strings{"apks\\base.apk", "apks/split_config.de.apk", "split_x.apk"}));
}

// astc and etc2 are neither ABI, density nor language, so they stay out of apks and are named in
// leftOut in listing order.
TEST(ChooseByNames, NamesTheSplitsItCannotChooseAmong) {
    BundleChoice choice = chooseByNames({"base.apk", "split_config.astc.apk", "split_config.etc2.apk",
                                         "split_config.de.apk"},
                                        {{"x86"}, 30, {"de"}, 480});
    EXPECT_EQ(choice.apks, (Strings{"base.apk", "split_config.de.apk"}));
    EXPECT_EQ(choice.leftOut, (Strings{"split_config.astc.apk", "split_config.etc2.apk"}));
}

// With no split entries the choice is the base alone, and the png and json entries do not count.
TEST(ChooseByNames, AnAppWithoutSplitsIsItsBase) {
    BundleChoice choice = chooseByNames({"base.apk", "icon.png", "info.json"}, {{"x86"}, 30, {"de"}, 480});
    EXPECT_EQ(choice.apks, Strings{"base.apk"});
}

// Every refusal sets an error and leaves apks empty. Two bases in different folders, or two
// entries for one split id, count as duplicates. A module whose only ABI splits miss the device's
// ABIs is refused even when base fits. File names are matched case-sensitively.
TEST(ChooseByNames, RefusesWithAPlainReason) {
    // The device prefers arm64-v8a over armeabi-v7a and reads German at 480 dpi.
    const DeviceSpec phone{{"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 480};
    struct {
        Strings entries;
        const char* error;
    } cases[] = {
        {{"split_config.de.apk", "icon.png"}, "The bundle holds no base APK, so there is no app to install."},
        {{}, "The bundle holds no base APK, so there is no app to install."},
        {{"base.apk", "old/base.apk"},
         "The bundle holds two base APKs (base.apk and old/base.apk); it cannot tell which one is the app."},
        {{"base.apk", "split_config.de.apk", "more/split_config.de.apk"},
         "The bundle holds two APKs for the split \"config.de\" (split_config.de.apk and more/split_config.de.apk); "
         "it cannot tell which one belongs to the app."},
        {{"base.apk", "split_config.x86.apk", "split_config.x86_64.apk"},
         "This app has native code for x86, x86_64 only; the device supports arm64-v8a, armeabi-v7a."},
        {{"base.apk", "split_config.arm64_v8a.apk", "split_camera.config.x86.apk", "split_camera.apk"},
         "This app has native code for x86 only; the device supports arm64-v8a, armeabi-v7a."},
        {{"base.apk", "split_camera.config.de.apk"},
         "The bundle has configuration APKs for the feature module \"camera\" but not the module's own APK; it "
         "cannot be installed."},
        {{"base.apk", "com.example.app.apk"},
         "The bundle holds com.example.app.apk, which is neither base.apk nor a split_<name>.apk, so it cannot tell "
         "where it belongs."},
        {{"Base.APK"},
         "The bundle holds Base.APK, which is neither base.apk nor a split_<name>.apk, so it cannot tell where it "
         "belongs."},
    };
    for (const auto& c : cases) {
        BundleChoice choice = chooseByNames(c.entries, phone);
        EXPECT_EQ(choice.error, c.error);
        EXPECT_TRUE(choice.apks.empty()) << c.error;
    }
}

}  // namespace
