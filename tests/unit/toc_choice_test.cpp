// Choosing from bundletool sets: the variant, then per module its splits,
// all by the targeting in toc.pb.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bundles/choice.h"
#include "bundles/toc_reader.h"
#include "made_device.h"
#include "toc_writer.h"

namespace {

using namespace toc;
using Strings = std::vector<std::string>;

const int allAbis[] = {ARM64_V8A, ARMEABI_V7A, X86, X86_64};
const int allDensities[] = {LDPI, MDPI, HDPI, XHDPI, XXHDPI, XXXHDPI};
// Both arrays are indexed by the toc constants for density and ABI, so each name must stay at the
// index of its constant.
const char* densityNames[] = {"", "nodpi", "ldpi", "mdpi", "tvdpi", "hdpi", "xhdpi", "xxhdpi", "xxxhdpi"};
const char* abiNames[] = {"", "armeabi", "armeabi_v7a", "arm64_v8a", "x86", "x86_64"};

// A config split per ABI (of those given), with the others as alternatives.
Strings abiSplits(const std::string& module, const std::string& idPrefix, const std::vector<int>& offered) {
    Strings apks;
    // Each split targets one ABI and names every other offered ABI as an alternative, at API 21.
    // Example: base's arm64 split is splits/base-arm64_v8a.apk with id "config.arm64_v8a".
    for (int abi : offered) {
        std::vector<int> others;
        for (int other : offered) {
            if (other != abi) others.push_back(other);
        }
        apks.push_back(splitApk("splits/" + module + "-" + abiNames[abi] + ".apk", idPrefix + abiNames[abi], false,
                                {abis({abi}, others), "", "", sdks(21)}));
    }
    return apks;
}

// Works like abiSplits over all six densities, with density in the third targeting slot. Example:
// base's xxhdpi split is splits/base-xxhdpi.apk with the other five densities as alternatives.
Strings densitySplits(const std::string& module, const std::string& idPrefix) {
    Strings apks;
    for (int density : allDensities) {
        std::vector<int> others;
        for (int other : allDensities) {
            if (other != density) others.push_back(other);
        }
        apks.push_back(splitApk("splits/" + module + "-" + densityNames[density] + ".apk",
                                idPrefix + densityNames[density], false, {"", "", densities({density}, others), sdks(21)}));
    }
    return apks;
}

// Makes one split for each offered language, with the other languages as alternatives. The
// language goes in the second targeting slot, after the ABI.
Strings languageSplits(const std::string& module, const std::string& idPrefix, const Strings& offered) {
    Strings apks;
    for (const auto& language : offered) {
        Strings others;
        for (const auto& other : offered) {
            if (other != language) others.push_back(other);
        }
        apks.push_back(splitApk("splits/" + module + "-" + language + ".apk", idPrefix + language, false,
                                {"", languages({language}, others), "", sdks(21)}));
    }
    return apks;
}

// a is taken by value, so the result is a new list and b is appended to it.
Strings plus(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds an API-15 variant with 21 as its alternative, holding one standalone APK for the ABI. Its
// alternatives are the other two of arm64-v8a, armeabi-v7a and x86, which is why the mips refusal
// names exactly these three.
std::string standaloneVariant(int abi) {
    std::vector<int> others;
    for (int other : {ARM64_V8A, ARMEABI_V7A, X86}) {
        if (other != abi) others.push_back(other);
    }
    std::string path = std::string("standalones/standalone-") + abiNames[abi] + ".apk";
    return variant(variantTargeting(sdks(15, {21}), abis({abi}, others)),
                   {apkSet("base", INSTALL_TIME, {standaloneApk(path, {abis({abi}, others), "", "", sdks(15, {21})})})});
}

// What bundletool writes for an app with native code, densities and three
// languages in base, and feature modules of every delivery type.
std::string appToc() {
    // base holds its master and splits for four ABIs, six densities and three languages, all at
    // API 21.
    std::string base = apkSet(
        "base", INSTALL_TIME,
        plus(plus(plus({splitApk("splits/base-master.apk", "", true, {"", "", "", sdks(21)})},
                       abiSplits("base", "config.", {ARM64_V8A, ARMEABI_V7A, X86, X86_64})),
                  densitySplits("base", "config.")),
             languageSplits("base", "config.", {"de", "en", "fr"})));
    std::string camera =
        apkSet("camera", ON_DEMAND,
               plus(plus({splitApk("splits/camera-master.apk", "camera", true)},
                         abiSplits("camera", "camera.config.", {ARM64_V8A, X86})),
                    languageSplits("camera", "camera.config.", {"de"})));
    std::string maps = apkSet("maps", FAST_FOLLOW, {splitApk("splits/maps-master.apk", "maps", true)});
    // old is written field by field instead of with apkSet. The tests expect it left out as an
    // on-demand module.
    std::string old = message(1, message(1, "old") + number(2, 1)) +
                      message(2, splitApk("splits/old-master.apk", "old", true));
    // This APK is written without splitApk, in a variant of its own. No device in these tests is
    // given it, and instantOnly shows that a set made only of such APKs is refused.
    std::string instant = apkSet("base", INSTALL_TIME, {message(2, "instant/instant-base-master.apk") + message(5, "")});
    return result({variant(variantTargeting(sdks(21, {15})), {base, camera, maps, old}),
                   standaloneVariant(ARM64_V8A), standaloneVariant(ARMEABI_V7A), standaloneVariant(X86),
                   variant(variantTargeting(sdks(21, {15})), {instant})});
}

// Every path that toc.pb names, as the archive lists them.
Strings entriesOf(const std::string& tocBytes) {
    // The list starts with toc.pb itself, then holds every module APK of every variant and every
    // asset pack's APKs, so each path chooseFromToc could pick is in the archive.
    Strings entries{"toc.pb"};
    Result<Toc> read = readToc(tocBytes);
    for (const auto& v : read.value.variants) {
        for (const auto& module : v.modules) {
            for (const auto& apk : module.apks) entries.push_back(apk.path);
        }
    }
    for (const auto& pack : read.value.assetPacks) {
        for (const auto& apk : pack.apks) entries.push_back(apk.path);
    }
    return entries;
}

// A phone as it answers: features, OpenGL ES 3.2, ASTC/ATC/ETC1 textures.
DeviceSpec pixel(int sdk = 33) {
    // device takes the ABIs, API level, languages and dpi. pixel adds two features, a GL ES
    // version and three texture extensions.
    DeviceSpec made = device({"arm64-v8a", "armeabi-v7a", "armeabi"}, sdk, {"de", "fr"}, 420);
    made.features = {"android.hardware.camera", "android.hardware.nfc"};
    // This is the value that the "android.hardware.opengles.version" conditions below compare with
    // and that the left-out reasons call OpenGL ES 3.2.
    made.glEsVersion = 0x30002;
    made.glExtensions = {"GL_OES_compressed_ETC1_RGB8_texture", "GL_AMD_compressed_ATC_texture",
                         "GL_KHR_texture_compression_astc_ldr"};
    return made;
}

// The split APKs of one install-time module: master, then config splits.
std::string moduleOf(const std::string& name, const Strings& configs = {}, int delivery = INSTALL_TIME,
                     const std::string& conditions = "", const Strings& dependencies = {}) {
    // The master's split id is empty for base and is the module name otherwise. The config splits
    // follow it in the given order.
    Strings apks{splitApk("splits/" + name + "-master.apk", name == "base" ? "" : name, true)};
    apks.insert(apks.end(), configs.begin(), configs.end());
    return apkSet(name, delivery, apks, conditions, dependencies);
}

TEST(ChooseFromToc, TakesTheDevicesSplitsOfEveryInstallTimeModule) {
    std::string bytes = appToc();
    Strings entries = entriesOf(bytes);
    // The split variant leaves out its three modules that are not install-time, in the toc's
    // order.
    const Strings leftOut{"camera (an on-demand module)", "maps (a fast-follow module)", "old (an on-demand module)"};
    struct {
        DeviceSpec device;
        Strings apks;
    } cases[] = {
        {device({"arm64-v8a", "armeabi-v7a", "armeabi"}, 33, {"de", "en"}, 440),
         {"splits/base-master.apk", "splits/base-arm64_v8a.apk", "splits/base-xxhdpi.apk", "splits/base-de.apk",
          "splits/base-en.apk"}},
        {device({"x86_64", "x86"}, 30, {"ja"}, 160),
         {"splits/base-master.apk", "splits/base-x86_64.apk", "splits/base-mdpi.apk"}},
        {device({"x86"}, 21, {"fr"}, 400),
         {"splits/base-master.apk", "splits/base-x86.apk", "splits/base-xxhdpi.apk", "splits/base-fr.apk"}},
        // 190 dpi: Android's rule takes hdpi where the nearest bucket would be mdpi.
        {device({"x86"}, 21, {"fr"}, 190),
         {"splits/base-master.apk", "splits/base-x86.apk", "splits/base-hdpi.apk", "splits/base-fr.apk"}},
        // Below Lollipop: the standalone APK for the device's ABI.
        {device({"arm64-v8a", "armeabi-v7a"}, 19, {"de"}, 480), {"standalones/standalone-arm64_v8a.apk"}},
        {device({"armeabi-v7a", "armeabi"}, 16, {"de"}, 240), {"standalones/standalone-armeabi_v7a.apk"}},
        {device({"x86"}, 15, {}, 0), {"standalones/standalone-x86.apk"}},
    };
    // In the cases, 440 and 400 dpi both take xxhdpi and 160 takes mdpi. The device listing x86_64
    // before x86 takes only x86_64. Japanese has no split, so none is added, while de and en both
    // are. The picks come in the toc's order: master, ABI, densities, languages.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromToc(bytes, entries, c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks) << c.device.sdk;
        // Standalone variants hold only base, so a device below API 21 leaves nothing out.
        EXPECT_EQ(choice.value.leftOut, c.device.sdk < 21 ? Strings{} : leftOut);
        EXPECT_TRUE(choice.value.expansions.empty());
    }
}

TEST(ChooseFromToc, AFeatureWithoutTheDevicesAbiRefusesTheWholeApp) {
    // camera offers arm64 and x86 only: a 32-bit ARM phone cannot have it.
    std::string bytes = result({variant(variantTargeting(sdks(21)),
                                        {moduleOf("base"), moduleOf("camera", abiSplits("camera", "camera.config.",
                                                                                        {ARM64_V8A, X86}))})});
    // base has no ABI splits, but camera offers none for armeabi-v7a. The whole choice fails with
    // no APKs instead of installing base alone.
    Result<BundleChoice> choice = chooseFromToc(bytes, entriesOf(bytes), device({"armeabi-v7a"}, 30, {"de"}, 320));
    EXPECT_EQ(choice.failure, "This app has native code for arm64-v8a, x86 only; the device supports armeabi-v7a.");
    EXPECT_TRUE(choice.value.apks.empty());
}

// Install-time modules whose conditions hold, and what they depend on;
// the others are named, with the reason.
TEST(ChooseFromToc, ConditionalModulesAndDependencies) {
    // As used here, moduleConditions takes a minimum API level, device features (each with a
    // version or 0), and device groups.
    std::string bytes = result({variant(
        variantTargeting(sdks(21)),
        {moduleOf("base"),
         moduleOf("nfc", {}, INSTALL_TIME, moduleConditions(0, {{"android.hardware.nfc", 0}})),
         moduleOf("ar", {}, INSTALL_TIME, moduleConditions(0, {{"android.hardware.camera.ar", 0}})),
         moduleOf("gl32", {}, INSTALL_TIME, moduleConditions(0, {{"android.hardware.opengles.version", 0x30002}})),
         moduleOf("gl32nfc", {}, INSTALL_TIME,
                  moduleConditions(0, {{"android.hardware.opengles.version", 0x30002}, {"android.hardware.wifi", 0}})),
         moduleOf("new", {}, INSTALL_TIME, moduleConditions(31)),
         moduleOf("premium", {}, INSTALL_TIME, moduleConditions(0, {}, {"high_end"})),
         moduleOf("chat", {}, INSTALL_TIME, "", {"emoji"}),
         moduleOf("emoji", {}, ON_DEMAND, "", {"fonts"}),
         moduleOf("fonts", {}, FAST_FOLLOW),
         moduleOf("help", {}, ON_DEMAND, "", {"chat"})})});
    struct {
        DeviceSpec device;
        Strings modules;
        Strings leftOut;
    } cases[] = {
        {pixel(),
         {"base", "nfc", "gl32", "new", "chat", "emoji", "fonts"},
         {"ar (needs the device feature android.hardware.camera.ar)",
          "gl32nfc (needs the device feature android.hardware.wifi)",
          "premium (only for the device groups high_end)", "help (an on-demand module)"}},
        {pixel(30),
         {"base", "nfc", "gl32", "chat", "emoji", "fonts"},
         {"ar (needs the device feature android.hardware.camera.ar)",
          "gl32nfc (needs the device feature android.hardware.wifi)", "new (needs Android API level 31 or newer)",
          "premium (only for the device groups high_end)", "help (an on-demand module)"}},
        // A device that could not list its features meets no feature condition.
        {device({"arm64-v8a"}, 33, {"en"}, 420),
         {"base", "new", "chat", "emoji", "fonts"},
         {"nfc (needs the device feature android.hardware.nfc)",
          "ar (needs the device feature android.hardware.camera.ar)", "gl32 (needs OpenGL ES 3.2)",
          "gl32nfc (needs OpenGL ES 3.2)", "premium (only for the device groups high_end)",
          "help (an on-demand module)"}},
    };
    // Chosen modules come in toc order. chat depends on emoji, which depends on fonts, so both are
    // added even though one is on demand and the other fast-follow. help is on demand and is left
    // out even though it depends on chat. When gl32nfc fails both conditions, its reason names the
    // GL one.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromToc(bytes, entriesOf(bytes), c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        Strings apks;
        for (const auto& module : c.modules) apks.push_back("splits/" + module + "-master.apk");
        EXPECT_EQ(choice.value.apks, apks) << c.device.sdk;
        EXPECT_EQ(choice.value.leftOut, c.leftOut) << c.device.sdk;
    }
}

// A game's textures: exactly one texture split per module, by the device's
// graphics, the fallback when none of its formats has one; device tiers by
// the set's default, else 0; install-time asset packs' slices by the same
// rules, in the same session; the other packs named.
TEST(ChooseFromToc, TexturesTiersAndAssetPacks) {
    // The texture targeting goes in the fifth slot, after the SDK level. An empty value makes the
    // fallback split, named other_tcf.
    auto textureSplit = [](const std::string& module, const std::string& name, std::vector<int> value,
                           std::vector<int> alternatives) {
        std::string prefix = module == "base" ? "config." : module + ".config.";
        return splitApk("splits/" + module + "-" + name + ".apk", prefix + name, false,
                        {"", "", "", sdks(21), textures(value, alternatives)});
    };
    auto slice = [](const std::string& pack, const std::string& name, const ApkTargets& t) {
        return assetSlice("asset-slices/" + pack + "-" + name + ".apk", pack + ".config." + name, false, t);
    };
    // base offers ASTC, ETC2, ETC1 and the fallback. level2 offers only PVRTC and DXT1, which no
    // device here takes, so it always gets its fallback. The install-time textures pack has
    // texture, tier, country-set and device-group slices, and defaultTier is written as the set's
    // default tier.
    auto game = [&](const std::string& defaultTier) {
        return result(
            {variant(variantTargeting(sdks(21)),
                     {moduleOf("base",
                               {textureSplit("base", "astc", {ASTC}, {ETC2, ETC1_RGB8}),
                                textureSplit("base", "etc2", {ETC2}, {ASTC, ETC1_RGB8}),
                                textureSplit("base", "etc1_rgb8", {ETC1_RGB8}, {ASTC, ETC2}),
                                textureSplit("base", "other_tcf", {}, {ASTC, ETC2, ETC1_RGB8})}),
                      moduleOf("level2", {textureSplit("level2", "pvrtc", {PVRTC}, {DXT1}),
                                          textureSplit("level2", "dxt1", {DXT1}, {PVRTC}),
                                          textureSplit("level2", "other_tcf", {}, {PVRTC, DXT1})})})},
            {assetPack("textures", INSTALL_TIME,
                       {assetSlice("asset-slices/textures-master.apk", "textures", true),
                        slice("textures", "astc", {"", "", "", "", textures({ASTC}, {ETC2})}),
                        slice("textures", "etc2", {"", "", "", "", textures({ETC2}, {ASTC})}),
                        slice("textures", "tier_0", {"", "", "", "", "", tiers({0}, {1, 2})}),
                        slice("textures", "tier_1", {"", "", "", "", "", tiers({1}, {0, 2})}),
                        slice("textures", "tier_2", {"", "", "", "", "", tiers({2}, {0, 1})}),
                        slice("textures", "other_countries", {"", "", "", "", "", "", countrySets({}, {"latam"})}),
                        slice("textures", "countries_latam", {"", "", "", "", "", "", countrySets({"latam"})}),
                        slice("textures", "group_high", {"", "", "", "", "", "", "", deviceGroups({"high"})})}),
             assetPack("levels", ON_DEMAND, {assetSlice("asset-slices/levels-master.apk", "levels", true)}),
             assetPack("music", FAST_FOLLOW, {assetSlice("asset-slices/music-master.apk", "music", true)})},
            defaultTier);
    };
    // mali keeps GL ES 3.2 but lists only the ETC1 extension. gles2 is mali at GL ES 2.0. unknown
    // keeps GL ES 3.2 and lists no extension.
    DeviceSpec mali = pixel();
    mali.glExtensions = {"GL_OES_compressed_ETC1_RGB8_texture"};
    DeviceSpec gles2 = mali;
    gles2.glEsVersion = 0x20000;
    DeviceSpec unknown = pixel();
    unknown.glExtensions.clear();
    struct {
        std::string defaultTier;
        DeviceSpec device;
        const char* baseTexture;
        const char* textureSlice;  // "" for none
        const char* tierSlice;
    } cases[] = {
        {"", pixel(), "astc", "astc", "tier_0"},
        {"1", mali, "etc2", "etc2", "tier_1"},
        {"2", gles2, "etc1_rgb8", "", "tier_2"},
        {"0", unknown, "other_tcf", "", "tier_0"},
    };
    // pixel takes astc. mali takes etc2, and gles2 takes etc1_rgb8, which has no slice in the pack
    // and no fallback there, so it gets no texture slice. unknown, with no extensions, gets the
    // fallbacks even at ES 3.2. An empty default tier gives tier_0.
    for (const auto& c : cases) {
        std::string bytes = game(c.defaultTier);
        Result<BundleChoice> choice = chooseFromToc(bytes, entriesOf(bytes), c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        Strings apks{"splits/base-master.apk", "splits/base-" + std::string(c.baseTexture) + ".apk",
                     "splits/level2-master.apk", "splits/level2-other_tcf.apk", "asset-slices/textures-master.apk"};
        if (*c.textureSlice) apks.push_back("asset-slices/textures-" + std::string(c.textureSlice) + ".apk");
        apks.push_back("asset-slices/textures-" + std::string(c.tierSlice) + ".apk");
        // No device here is in a country set, so the slice that names latam only as its
        // alternative is taken. group_high is never taken.
        apks.push_back("asset-slices/textures-other_countries.apk");
        EXPECT_EQ(choice.value.apks, apks) << c.baseTexture;
        // The pack's slices follow the modules' APKs in the same list, while the on-demand and
        // fast-follow packs are only named.
        EXPECT_EQ(choice.value.leftOut, (Strings{"levels (an on-demand asset pack)", "music (a fast-follow asset pack)"}));
    }
}

TEST(ChooseFromToc, TargetingComesFromTocNotFromFileNames) {
    std::string bytes = result({variant(
        variantTargeting(sdks(21)),
        {apkSet("base", INSTALL_TIME,
                {splitApk("splits/base-master.apk", "", true),
                 splitApk("splits/base-x86.apk", "config.arm64_v8a", false, {abis({ARM64_V8A}, {X86})}),
                 splitApk("splits/base-arm64_v8a.apk", "config.x86", false, {abis({X86}, {ARM64_V8A})}),
                 splitApk("splits/base-fr.apk", "config.de", false, {"", languages({"de"})})})})});
    // The file names say x86 and fr, but toc.pb targets those files at arm64-v8a and de, so the
    // German arm64 device gets them. base-arm64_v8a.apk, which is targeted at x86, is not picked.
    Result<BundleChoice> choice = chooseFromToc(bytes, entriesOf(bytes), device({"arm64-v8a"}, 30, {"de"}, 480));
    EXPECT_EQ(choice.value.apks, (Strings{"splits/base-master.apk", "splits/base-x86.apk", "splits/base-fr.apk"}));
}

TEST(ChooseFromToc, PicksTheVariantForTheSdkAndAvoidsTheSdkRuntime) {
    auto onlyBase = [](const std::string& suffix) {
        return apkSet("base", INSTALL_TIME, {splitApk("splits/base-master" + suffix + ".apk", "", true)});
    };
    // Each variant gives its own API level with the other variants' levels as alternatives. The
    // true in the second one marks it as the SDK runtime variant.
    std::string bytes = result({variant(variantTargeting(sdks(21, {23, 31})), {onlyBase("")}),
                                variant(variantTargeting(sdks(31, {21, 23}), "", "", true), {onlyBase("_2")}),
                                variant(variantTargeting(sdks(23, {21, 31})), {onlyBase("_3")}),
                                variant(variantTargeting(sdks(31, {21, 23})), {onlyBase("_4")})});
    // A variant for the SDK runtime from API 34 on, which the plain ones name as their alternative.
    std::string runtimeFrom34 = result({variant(variantTargeting(sdks(21, {34})), {onlyBase("")}),
                                        variant(variantTargeting(sdks(34, {21}), "", "", true), {onlyBase("_2")})});
    struct {
        const std::string& toc;
        int sdk;
        const char* apk;
    } cases[] = {{bytes, 21, "splits/base-master.apk"},   {bytes, 22, "splits/base-master.apk"},
                 {bytes, 23, "splits/base-master_3.apk"}, {bytes, 30, "splits/base-master_3.apk"},
                 {bytes, 31, "splits/base-master_4.apk"}, {bytes, 35, "splits/base-master_4.apk"},
                 {runtimeFrom34, 33, "splits/base-master.apk"}, {runtimeFrom34, 34, "splits/base-master.apk"}};
    // API 21 and 22 get the API-21 variant, 23 to 30 get the API-23 one, and 31 and 35 get the
    // plain API-31 one, never its runtime twin. In runtimeFrom34 a device at 34 still gets the
    // plain API-21 variant, though the runtime one targets its level.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromToc(c.toc, entriesOf(c.toc), device({"arm64-v8a"}, c.sdk, {}, 480));
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, Strings{c.apk}) << c.sdk;
    }
}

TEST(ChooseFromToc, PicksTheStandaloneVariantForTheTextureFormat) {
    auto standalone = [](const std::string& name, std::vector<int> value, std::vector<int> alternatives) {
        std::string path = "standalones/standalone-" + name + ".apk";
        return variant(variantTargeting(sdks(15), "", "", false, textures(value, alternatives)),
                       {apkSet("base", INSTALL_TIME, {standaloneApk(path, {"", "", "", sdks(15)})})});
    };
    std::string bytes = result({standalone("astc", {ASTC}, {ETC1_RGB8}), standalone("etc1_rgb8", {ETC1_RGB8}, {ASTC}),
                                standalone("other_tcf", {}, {ASTC, ETC1_RGB8})});
    DeviceSpec old = pixel(19);
    // pixel(19) lists both the ETC1 and ASTC extensions and gets astc. With its extensions cleared
    // it gets the fallback, not etc1_rgb8.
    Result<BundleChoice> choice = chooseFromToc(bytes, entriesOf(bytes), old);
    EXPECT_EQ(choice.value.apks, Strings{"standalones/standalone-astc.apk"});
    old.glExtensions.clear();
    choice = chooseFromToc(bytes, entriesOf(bytes), old);
    EXPECT_EQ(choice.value.apks, Strings{"standalones/standalone-other_tcf.apk"});
}

TEST(ChooseFromToc, UniversalSetGivesItsOneApk) {
    std::string bytes = result({variant("", {apkSet("base", 0, {standaloneApk("universal.apk")})})});
    // The variant has no targeting and delivery 0, yet its one APK is given even to an API-16
    // device that reports no language or density.
    Result<BundleChoice> choice = chooseFromToc(bytes, {"toc.pb", "universal.apk"}, device({"x86"}, 16, {}, 0));
    EXPECT_EQ(choice.value.apks, Strings{"universal.apk"});
}

TEST(ChooseFromToc, ReturnsEntriesAsTheArchiveListsThem) {
    std::string bytes = result({variant("", {apkSet("base", 1, {splitApk("splits/base-master.apk", "", true)})})});
    // The toc's forward-slash path matches the archive's backslash entry, and the archive's
    // spelling is returned.
    Result<BundleChoice> choice = chooseFromToc(bytes, {"toc.pb", "splits\\base-master.apk"}, device({"x86"}, 30, {}, 0));
    EXPECT_EQ(choice.value.apks, Strings{"splits\\base-master.apk"});
}

TEST(ChooseFromToc, RefusesWithAPlainReason) {
    // Wraps base's APKs in an API-21 variant with 15 as its alternative, and more is appended
    // after base's module.
    auto set = [](const Strings& baseApks, const std::string& more = "") {
        return result({variant(variantTargeting(sdks(21, {15})), {apkSet("base", 1, baseApks) + more})});
    };
    std::string master = splitApk("splits/base-master.apk", "", true);
    std::string cameraOnly = result({variant("", {apkSet("camera", 1, {splitApk("splits/camera-master.apk", "camera", true)})})});
    std::string twoBases = result({variant("", {apkSet("base", 1, {master}), apkSet("base", 1, {splitApk("b.apk", "", true)})})});
    std::string twoIds = set({master, splitApk("splits/base-de.apk", "config.de", false, {"", languages({"de"})}),
                              splitApk("splits/base-de_2.apk", "config.de", false, {"", languages({"de"})})});
    std::string orphan = result({variant("", {apkSet("base", 1, {master}),
                                              apkSet("camera", 1, {splitApk("splits/camera-de.apk", "camera.config.de",
                                                                            false, {"", languages({"de"})})})})});
    std::string x86Only = set({master, splitApk("splits/base-x86.apk", "config.x86", false, {abis({X86}, {X86_64})}),
                               splitApk("splits/base-x86_64.apk", "config.x86_64", false, {abis({X86_64}, {X86})})});
    std::string instantOnly = result({variant("", {apkSet("base", 1, {message(2, "instant/a.apk") + message(5, "")})})});
    const DeviceSpec phone = device({"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 480);
    struct {
        std::string toc;
        Strings entries;  // empty: every path the toc names
        DeviceSpec device;
        // Cases with entries {"toc.pb"} name an APK the archive lacks. The path given with a
        // backslash and with a slash counts as one file, so that case is refused as two splits
        // sharing a file.
        const char* error;
    } cases[] = {
        {set({master}), {}, device({"arm64-v8a"}, 19, {}, 480),
         "This app needs Android API level 21 or newer; the device runs API level 19."},
        {set({master}), {}, device({"arm64-v8a"}, 0, {}, 480),
         "The device did not report its Android version (ro.build.version.sdk), so no part of the bundle can be "
         "chosen for it."},
        {appToc(), {}, device({"mips"}, 19, {}, 480),
         "This app has native code for arm64-v8a, armeabi-v7a, x86 only; the device supports mips."},
        {x86Only, {}, phone, "This app has native code for x86, x86_64 only; the device supports arm64-v8a, armeabi-v7a."},
        {x86Only, {}, device({}, 30, {}, 480),
         "This app has native code for x86, x86_64 only; the device did not report which ABIs it supports."},
        {cameraOnly, {}, phone, "The bundle holds no base APK, so there is no app to install."},
        {twoBases, {}, phone,
         "The bundle holds two base APKs (splits/base-master.apk and b.apk); it cannot tell which one is the app."},
        {twoIds, {}, phone,
         "The bundle holds two APKs for the split \"config.de\" (splits/base-de.apk and splits/base-de_2.apk); it "
         "cannot tell which one belongs to the app."},
        {orphan, {}, phone,
         "The bundle has configuration APKs for the feature module \"camera\" but not the module's own APK; it "
         "cannot be installed."},
        {set({master, splitApk("splits\\base-master.apk", "config.de", false, {"", languages({"de"})})}), {}, phone,
         "The bundle gives splits\\base-master.apk as the file of two splits (\"\" and \"config.de\"); it cannot "
         "tell which one it is."},
        {result({variant("", {apkSet("base", 1, {master}),
                              apkSet("camera", 1, {splitApk("splits/camera-master.apk", "camera", true),
                                                   splitApk("splits/camera2-master.apk", "camera2", true)})})}),
         {}, phone,
         "The bundle holds two main APKs for the feature module \"camera\" (splits/camera-master.apk and "
         "splits/camera2-master.apk); it cannot tell which one belongs to the app."},
        // Only an alternative at 21 on offer: no variant for a newer device.
        {result({variant(variantTargeting(message(2, sdkVersion(21))), {apkSet("base", 1, {master})})}), {}, phone,
         "No variant of the bundle is meant for the device's Android version (API level 33)."},
        {set({master}), {"toc.pb"}, phone,
         "The bundle's toc.pb names splits/base-master.apk, but the bundle does not hold it."},
        // bundletool refuses too: nothing tells which one the device should have.
        {result({variant(variantTargeting(sdks(21)), {apkSet("base", 1, {master})}),
                 variant(variantTargeting(sdks(21)), {apkSet("base", 1, {splitApk("splits/base-master_2.apk", "", true)})})}),
         {}, phone,
         "The bundle has two variants that fit the device equally (the one with splits/base-master.apk and the one "
         "with splits/base-master_2.apk); it cannot tell which one to install."},
        {result({variant(variantTargeting(sdks(15), "", "", false, textures({ASTC})),
                         {apkSet("base", 1, {standaloneApk("standalones/standalone-astc.apk")})})}),
         {}, device({"arm64-v8a"}, 19, {}, 480),
         "No variant of the bundle has its textures in a format that the device's graphics can use."},
        {set({splitApk("", "", true)}), {"toc.pb"}, phone, "The bundle's toc.pb lists an APK without a path."},
        {instantOnly, {}, phone, "The bundle's toc.pb lists no APK that can be installed on a device."},
        {"", {}, phone, "The bundle's toc.pb lists no APK that can be installed on a device."},
        {"\x0a\x10splits", {}, phone,
         "The bundle's table of contents (toc.pb) cannot be read: a field runs past the end."},
    };
    // Each refusal is checked by its full text, and none may leave an APK chosen.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromToc(c.toc, c.entries.empty() ? entriesOf(c.toc) : c.entries, c.device);
        EXPECT_EQ(choice.failure, c.error);
        EXPECT_TRUE(choice.value.apks.empty()) << c.error;
    }
}

// The game's set written by tests/blackbox/bundles.py: the two writers must agree.
TEST(ChooseFromToc, ReadsTheSetMadeForTheBlackBoxTests) {
    // The seed file path is VANTREL_SOURCE_DIR joined with the seed's relative path, so the file
    // is read from the source tree whatever folder the test runs in.
    std::ifstream file(VANTREL_SOURCE_DIR "/tests/fuzz/seeds/toc/bundletool_set.pb", std::ios::binary);
    ASSERT_TRUE(file) << "tests/fuzz/seeds/toc/bundletool_set.pb";
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Strings entries = entriesOf(bytes);
    // x86 keeps pixel's features and ASTC extension, so it gets pay, which needs NFC, and the astc
    // splits. Its 160 dpi gives mdpi.
    DeviceSpec x86 = pixel();
    x86.abis = {"x86_64", "x86"};
    x86.languages = {"fr", "en"};
    x86.density = 160;
    struct {
        DeviceSpec device;
        Strings apks;
        Strings leftOut;
    } cases[] = {
        // No features, no GL extensions known: the fallbacks; the default tier, 1.
        {device({"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 440),
         {"splits/base-master.apk", "splits/base-arm64_v8a.apk", "splits/base-xxhdpi.apk", "splits/base-de.apk",
          "splits/base-other_tcf.apk", "splits/base-tier_1.apk", "splits/camera-master.apk",
          "splits/camera-arm64_v8a.apk", "splits/camera-xxhdpi.apk", "asset-slices/artwork-master.apk",
          "asset-slices/artwork-other_tcf.apk", "asset-slices/artwork-tier_1.apk"},
         {"ar (needs the device feature android.hardware.camera.ar)", "pay (needs the device feature android.hardware.nfc)",
          "maps (an on-demand module)", "levels (an on-demand asset pack)"}},
        {x86,
         {"splits/base-master.apk", "splits/base-x86_64.apk", "splits/base-mdpi.apk", "splits/base-en.apk",
          "splits/base-fr.apk", "splits/base-astc.apk", "splits/base-tier_1.apk", "splits/camera-master.apk",
          "splits/camera-x86_64.apk", "splits/camera-mdpi.apk", "splits/pay-master.apk",
          "asset-slices/artwork-master.apk", "asset-slices/artwork-astc.apk", "asset-slices/artwork-tier_1.apk"},
         {"ar (needs the device feature android.hardware.camera.ar)", "maps (an on-demand module)",
          "levels (an on-demand asset pack)"}},
        {device({"armeabi-v7a"}, 19, {"de"}, 240), {"standalones/standalone-armeabi_v7a.apk"}, {}},
    };
    // In the x86 case, en comes before fr though the device lists fr first, so the picks follow
    // the set's order. The first device gets tier_1, the set's default, and the fallback textures.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromToc(bytes, entries, c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks);
        EXPECT_EQ(choice.value.leftOut, c.leftOut);
    }
}

}  // namespace
