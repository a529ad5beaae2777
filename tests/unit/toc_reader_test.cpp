/*
 * Tests for readToc, which reads a table of contents for an APK set into a Toc of variants,
 * modules, asset packs and targeting. Each input is built with the helpers from toc_writer.h.
 * sampleToc and expectSample form a shared fixture: one is written with and without unknown
 * fields, and the other checks that both read the same. Further tables cover edge values, damaged
 * bytes, size limits and truncation. A table row whose problem is set must fail with that text,
 * and a null problem must read cleanly.
 */
#include <gtest/gtest.h>

#include "bundles/toc_reader.h"
#include "toc_writer.h"

namespace {

using namespace toc;
using Strings = std::vector<std::string>;
using Ints = std::vector<int>;

// Fields of every wire type that no reader knows, and known numbers with the
// wrong wire type: all to be skipped.
std::string unknownFields() {
    // Each piece of the result is appended as one blob, so whatever message `extra` is added to
    // must skip all of them and still yield exactly the fields it knows.
    return number(99, 300) + varint(98 << 3 | 1) + std::string(8, '\x01') + varint(97 << 3 | 5) +
           std::string(4, '\x02') + message(96, "later bundletool") + number(2, 7);
}

// With `extra`, the unknown fields are appended inside almost every nested message: APK targeting,
// module metadata, the APK set, variant targeting, the variant and the top-level result. A parser
// that fails to skip at any one of those levels changes what expectSample sees.
std::string sampleToc(const std::string& extra = "") {
    // The fourth APK adds a second density entry given by number 420, which must join the
    // alternatives beside MDPI. The last entry, with only a path and an empty field 5, must read
    // as an APK of kind Other.
    std::string base = apkSet("base", INSTALL_TIME,
                              {splitApk("splits/base-master.apk", "", true, {"", "", "", sdks(21)}) + extra,
                               splitApk("splits/base-arm64_v8a.apk", "config.arm64_v8a", false,
                                        {abis({ARM64_V8A}, {X86}) + extra, "", "", sdks(21)}),
                               splitApk("splits/base-de.apk", "config.de", false, {"", languages({"de"}, {"fr"})}),
                               splitApk("splits/base-xxhdpi.apk", "config.xxhdpi", false,
                                        {"", "", densities({XXHDPI}, {MDPI}) + message(2, number(2, 420))}),
                               message(2, "instant/base.apk") + message(5, "")});
    // The module metadata carries the name, the number field 2 set to 1 and no delivery type. The
    // reader must therefore give kUnknownDelivery with onDemandDeprecated set.
    std::string camera = message(1, message(1, "camera") + number(2, 1) + extra) +
                         message(2, splitApk("splits/camera-master.apk", "camera", true));
    // The first variant holds split APKs and sets the flag read as requiresSdkRuntime. The second
    // variant holds only a standalone APK with x86/HDPI targeting and leaves the flag false.
    return result({variant(variantTargeting(sdks(21, {1}), "", "", true) + extra, {base + extra, camera}) + extra,
                   variant(variantTargeting(sdks(1, {21}), abis({X86}, {ARM64_V8A}), densities({HDPI})),
                           {apkSet("base", 0, {standaloneApk("standalones/standalone-x86_hdpi.apk")})})}) +
           extra;
}

// It asserts counts before indexing, so a short read fails the test instead of reading out of
// range. The expected densities show the named constants resolved to numbers: XXHDPI as 480, MDPI
// as 160 and HDPI as 240.
void expectSample(const Toc& read) {
    ASSERT_EQ(read.variants.size(), 2u);
    const TocVariant& splits = read.variants[0];
    EXPECT_EQ(splits.targeting.sdk.value, Ints{21});
    EXPECT_EQ(splits.targeting.sdk.alternatives, Ints{1});
    EXPECT_TRUE(splits.requiresSdkRuntime);
    ASSERT_EQ(splits.modules.size(), 2u);
    const TocModule& base = splits.modules[0];
    EXPECT_EQ(base.name, "base");
    EXPECT_EQ(base.deliveryType, kInstallTime);
    ASSERT_EQ(base.apks.size(), 5u);
    EXPECT_EQ(base.apks[0].path, "splits/base-master.apk");
    EXPECT_EQ(base.apks[0].kind, TocApkKind::Split);
    EXPECT_EQ(base.apks[0].splitId, "");
    EXPECT_TRUE(base.apks[0].isMasterSplit);
    EXPECT_EQ(base.apks[0].targeting.sdk.value, Ints{21});
    EXPECT_EQ(base.apks[1].splitId, "config.arm64_v8a");
    EXPECT_FALSE(base.apks[1].isMasterSplit);
    EXPECT_EQ(base.apks[1].targeting.abi.value, Strings{"arm64-v8a"});
    EXPECT_EQ(base.apks[1].targeting.abi.alternatives, Strings{"x86"});
    EXPECT_EQ(base.apks[2].targeting.language.value, Strings{"de"});
    EXPECT_EQ(base.apks[2].targeting.language.alternatives, Strings{"fr"});
    EXPECT_EQ(base.apks[3].targeting.density.value, Ints{480});
    EXPECT_EQ(base.apks[3].targeting.density.alternatives, (Ints{160, 420}));
    EXPECT_EQ(base.apks[4].kind, TocApkKind::Other);
    const TocModule& camera = splits.modules[1];
    EXPECT_EQ(camera.name, "camera");
    EXPECT_EQ(camera.deliveryType, kUnknownDelivery);
    EXPECT_TRUE(camera.onDemandDeprecated);
    const TocVariant& standalone = read.variants[1];
    EXPECT_FALSE(standalone.requiresSdkRuntime);
    EXPECT_EQ(standalone.targeting.abi.value, Strings{"x86"});
    EXPECT_EQ(standalone.targeting.density.value, Ints{240});
    EXPECT_EQ(standalone.modules[0].apks[0].kind, TocApkKind::Standalone);
    EXPECT_EQ(standalone.modules[0].apks[0].path, "standalones/standalone-x86_hdpi.apk");
}

// The plain sample, with no unknown fields, is the baseline for the next test.
TEST(TocReader, ReadsVariantsModulesAndTargeting) {
    Result<Toc> read = readToc(sampleToc());
    ASSERT_FALSE(read.failure) << *read.failure;
    expectSample(read.value);
}

// The same expectations as the plain read, so any unknown field that leaks into a value or shifts
// a list shows up here.
TEST(TocReader, SkipsFieldsItDoesNotKnowAtEveryLevel) {
    Result<Toc> read = readToc(sampleToc(unknownFields()));
    ASSERT_FALSE(read.failure) << *read.failure;
    expectSample(read.value);
}

// A game's set: conditional modules with dependencies, texture and tier
// splits, asset packs and the default tier; unknown fields at every level.
TEST(TocReader, ReadsModuleConditionsTexturesTiersAndAssetPacks) {
    // The first pass uses no extra bytes and the second appends unknown fields inside the
    // conditions, texture and tier targeting, device groups, the asset slice and the whole result.
    for (const std::string& extra : {std::string(), unknownFields()}) {
        std::string conditions = moduleConditions(24, {{"android.hardware.camera.ar", 0},
                                                       {"android.hardware.opengles.version", 0x30002}},
                                                  {"high_end", "tablets"}) + extra;
        // The module conditions and the dependency list "base", "models" must come back in this
        // order on the module.
        std::string ar = apkSet("ar", INSTALL_TIME, {splitApk("splits/ar-master.apk", "ar", true)}, conditions,
                                {"base", "models"});
        std::string textured = splitApk("splits/base-astc.apk", "config.astc", false,
                                        {"", "", "", "", textures({ASTC}, {ETC2, 0}) + extra, tiers({1}, {0, 2}) + extra,
                                         countrySets({"latam"}, {"europe"}), deviceGroups({"high_end"}) + extra});
        std::string bytes = result(
            {variant(variantTargeting(sdks(21), "", "", false, textures({ETC2}, {ASTC})),
                     {apkSet("base", INSTALL_TIME, {splitApk("splits/base-master.apk", "", true), textured}), ar})},
            {assetPack("textures", FAST_FOLLOW,
                       {assetSlice("asset-slices/textures-master.apk", "textures", true) + extra,
                        assetSlice("asset-slices/textures-tier_2.apk", "textures.config.tier_2", false,
                                   {"", "", "", "", "", tiers({2})})}) +
             extra},
            "2");
        // Appending `extra` after the complete result checks skipping at the top level too.
        Result<Toc> read = readToc(bytes + extra);
        ASSERT_FALSE(read.failure) << *read.failure;
        const Toc& toc = read.value;
        ASSERT_EQ(toc.variants.size(), 1u);
        EXPECT_EQ(toc.variants[0].targeting.textureFormat.value, Ints{kEtc2});
        EXPECT_EQ(toc.variants[0].targeting.textureFormat.alternatives, Ints{kAstc});
        const Targeting& t = toc.variants[0].modules.at(0).apks.at(1).targeting;
        EXPECT_EQ(t.textureFormat.value, Ints{kAstc});
        // The written alternatives list holds ETC2 and 0, and only ETC2 survives, so value 0 is
        // dropped from texture alternatives.
        EXPECT_EQ(t.textureFormat.alternatives, Ints{kEtc2});  // UNSPECIFIED left out
        EXPECT_EQ(t.deviceTier.value, Ints{1});
        EXPECT_EQ(t.deviceTier.alternatives, (Ints{0, 2}));
        EXPECT_EQ(t.countrySet.value, Strings{"latam"});
        EXPECT_EQ(t.countrySet.alternatives, Strings{"europe"});
        EXPECT_EQ(t.deviceGroups, Strings{"high_end"});
        const TocModule& module = toc.variants[0].modules.at(1);
        EXPECT_EQ(module.name, "ar");
        EXPECT_EQ(module.dependencies, (Strings{"base", "models"}));
        EXPECT_EQ(module.conditions.sdk.value, Ints{24});
        ASSERT_EQ(module.conditions.features.size(), 2u);
        EXPECT_EQ(module.conditions.features[0].name, "android.hardware.camera.ar");
        EXPECT_EQ(module.conditions.features[0].version, 0);
        EXPECT_EQ(module.conditions.features[1].name, "android.hardware.opengles.version");
        EXPECT_EQ(module.conditions.features[1].version, 0x30002);
        EXPECT_EQ(module.conditions.deviceGroups, (Strings{"high_end", "tablets"}));
        ASSERT_EQ(toc.assetPacks.size(), 1u);
        const TocModule& pack = toc.assetPacks[0];
        EXPECT_EQ(pack.name, "textures");
        EXPECT_EQ(pack.deliveryType, kFastFollow);
        ASSERT_EQ(pack.apks.size(), 2u);
        EXPECT_EQ(pack.apks[0].kind, TocApkKind::AssetSlice);
        EXPECT_EQ(pack.apks[0].splitId, "textures");
        EXPECT_TRUE(pack.apks[0].isMasterSplit);
        EXPECT_EQ(pack.apks[1].path, "asset-slices/textures-tier_2.apk");
        EXPECT_EQ(pack.apks[1].splitId, "textures.config.tier_2");
        EXPECT_EQ(pack.apks[1].targeting.deviceTier.value, Ints{2});
        // The trailing "2" passed to result() is the text that must come back as defaultDeviceTier
        // 2.
        EXPECT_EQ(toc.defaultDeviceTier, 2);
    }
}

// Only a default entry whose first number is 6 and whose text is a valid non-negative int sets the
// tier. In the second case the entry with 3 and "4" is passed over and the later one gives 12.
// Negative text, text too large for an int, a missing value and no entry at all each leave 0.
TEST(TocReader, TakesTheDefaultTierOnlyAsANumberForTheTierDimension) {
    struct {
        std::string defaults;  // DefaultTargetingValue messages
        int tier;
    } cases[] = {
        {message(7, number(1, 6) + message(2, "1")), 1},
        {message(7, number(1, 3) + message(2, "4")) + message(7, number(1, 6) + message(2, "12")), 12},
        {message(7, number(1, 6) + message(2, "-1")), 0},
        {message(7, number(1, 6) + message(2, "99999999999")), 0},
        {message(7, number(1, 6)), 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // An empty result() followed by the default entries, so only the default-tier handling is
        // exercised.
        Result<Toc> read = readToc(result({}) + c.defaults);
        ASSERT_FALSE(read.failure) << *read.failure;
        EXPECT_EQ(read.value.defaultDeviceTier, c.tier);
    }
}

// Each row is one ApkTargeting blob with the density, SDK and ABI values the reader must produce,
// where an empty list means the dimension stays empty.
TEST(TocReader, ReadsEdgeValues) {
    struct {
        std::string targeting;  // ApkTargeting
        Ints densities;
        Ints sdks;
        Strings abis;
    } cases[] = {
        // An Int32Value holding 0 is an empty message; an SdkVersion without min is 0 as well.
        {message(5, message(1, message(1, ""))), {}, {0}, {}},
        {message(5, message(1, "")), {}, {0}, {}},
        // A negative density_dpi takes ten bytes and means nothing.
        {message(4, message(1, number(2, static_cast<uint64_t>(int64_t{-5})))), {}, {}, {}},
        {message(4, message(1, number(2, 420)) + message(1, number(1, 0))), {420}, {}, {}},
        {message(4, message(1, number(1, NODPI))), {kNoDpi}, {}, {}},
        // An unknown ABI keeps a name that no device has; UNSPECIFIED is left out.
        {message(1, message(1, number(1, 42)) + message(1, number(1, 0)) + message(1, "")), {}, {}, {"ABI 42"}},
        {message(1, message(1, number(1, 8))), {}, {}, {"riscv64"}},
    };
    for (const auto& c : cases) {
        // Each targeting blob is wrapped as the only APK, "a.apk", of one module in one variant,
        // so a single path reaches it.
        std::string bytes = result({variant("", {apkSet("base", 1, {message(1, c.targeting) + message(2, "a.apk")})})});
        Result<Toc> read = readToc(bytes);
        ASSERT_FALSE(read.failure) << *read.failure;
        const Targeting& t = read.value.variants.at(0).modules.at(0).apks.at(0).targeting;
        EXPECT_EQ(t.density.value, c.densities);
        EXPECT_EQ(t.sdk.value, c.sdks);
        EXPECT_EQ(t.abi.value, c.abis);
    }
}

// Every row is malformed at some depth. The reader must fail rather than return partial data, and
// its message must contain the given phrase, which is matched as a substring by find.
TEST(TocReader, RefusesDamagedBytesWithAReason) {
    struct {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"\x0a\x05" "abc", "runs past the end"},
        {message(1, message(2, "\x0a\x7f")), "runs past the end"},
        {"\x0a", "ends in the middle of a number"},
        {"\x08\x80\x80", "ends in the middle of a number"},
        {"\x08" + std::string(10, '\x80') + "\x01", "longer than ten bytes"},
        {"\x0b", "wire type"},  // start group
        {"\x0c", "wire type"},
        {"\x0e", "wire type"},
        {"\x09" "1234567", "runs past the end"},
        {"\x0d" "123", "runs past the end"},
        {"\x02\x00", "number 0"},
        {message(1, message(2, message(2, message(1, message(1, message(1, "\x08")))))),
         "ends in the middle of a number"},
        {message(1, message(2, message(2, message(1, message(5, message(1, message(1, "\xff"))))))),
         "ends in the middle of a number"},
    };
    // ASSERT_TRUE stops a case that wrongly succeeds before read.failure is dereferenced.
    for (const auto& c : cases) {
        Result<Toc> read = readToc(c.bytes);
        ASSERT_TRUE(read.failure) << c.problem;
        EXPECT_NE(read.failure->find(c.problem), std::string::npos) << *read.failure;
    }
}

// Concatenates `item` count times, reserving the full size first so a million-item input is built
// without repeated reallocation.
std::string times(size_t count, const std::string& item) {
    std::string bytes;
    bytes.reserve(count * item.size());
    for (size_t i = 0; i < count; ++i) bytes += item;
    return bytes;
}

// Two bytes of toc.pb build hundreds in memory: what no real set holds is
// refused, what one might hold is read.
TEST(TocReader, RefusesMoreThanAnyRealSetHolds) {
    // One empty entry costs a couple of bytes on the wire but becomes a whole object once read,
    // which is why small inputs can hit these limits.
    const std::string empty = message(2, "");
    struct {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {times(4096, message(1, "")), nullptr},
        {times(4097, message(1, "")), "it lists more variants than any real set (over 4096)"},
        {message(1, times(4097, empty)), "it lists more modules and asset packs than any real set (over 4096)"},
        {message(1, times(4096, empty)) + times(1, message(3, "")),
         "it lists more modules and asset packs than any real set (over 4096)"},
        {message(1, message(2, times(32768, empty))), nullptr},
        {message(1, message(2, times(32769, empty))), "it lists more APKs than any real set (over 32768)"},
        // Language values, module dependencies and required features alike.
        {message(1, message(2, message(2, message(1, message(3, times(1 << 20, message(1, ""))))))), nullptr},
        {message(1, message(2, message(2, message(1, message(3, times((1 << 20) + 1, message(1, ""))))))),
         "it lists more targeting values than any real set (over 1048576)"},
        {message(1, message(2, message(1, times(1 << 19, message(4, "")) +
                                              message(5, times(1 << 19, message(2, message(1, "")))) +
                                              message(4, "")))),
         "it lists more targeting values than any real set (over 1048576)"},
    };
    for (const auto& c : cases) {
        Result<Toc> read = readToc(c.bytes);
        // A null problem marks input that must be accepted.
        if (!c.problem) {
            EXPECT_FALSE(read.failure) << *read.failure;
            continue;
        }
        ASSERT_TRUE(read.failure) << c.problem;
        EXPECT_EQ(*read.failure, c.problem);
    }
}

// Every strict prefix of the sample with unknown fields, from empty up to one byte short, must
// either read or fail with a non-empty reason. Under a memory checker this also catches reads past
// the end.
TEST(TocReader, EveryCutOfAValidTocIsReadOrRefusedSafely) {
    std::string bytes = sampleToc(unknownFields());
    for (size_t size = 0; size < bytes.size(); ++size) {
        Result<Toc> read = readToc(bytes.substr(0, size));
        if (read.failure) {
            EXPECT_FALSE(read.failure->empty());
        }
    }
}

// Zero bytes form a valid empty message: no failure and no variants.
TEST(TocReader, EmptyBytesHoldNoVariant) {
    Result<Toc> read = readToc("");
    EXPECT_FALSE(read.failure);
    EXPECT_TRUE(read.value.variants.empty());
}

}  // namespace
