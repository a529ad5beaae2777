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
    return number(99, 300) + varint(98 << 3 | 1) + std::string(8, '\x01') + varint(97 << 3 | 5) +
           std::string(4, '\x02') + message(96, "later bundletool") + number(2, 7);
}

std::string sampleToc(const std::string& extra = "") {
    std::string base = apkSet("base", INSTALL_TIME,
                              {splitApk("splits/base-master.apk", "", true, {"", "", "", sdks(21)}) + extra,
                               splitApk("splits/base-arm64_v8a.apk", "config.arm64_v8a", false,
                                        {abis({ARM64_V8A}, {X86}) + extra, "", "", sdks(21)}),
                               splitApk("splits/base-de.apk", "config.de", false, {"", languages({"de"}, {"fr"})}),
                               splitApk("splits/base-xxhdpi.apk", "config.xxhdpi", false,
                                        {"", "", densities({XXHDPI}, {MDPI}) + message(2, number(2, 420))}),
                               message(2, "instant/base.apk") + message(5, "")});
    std::string camera = message(1, message(1, "camera") + number(2, 1) + extra) +
                         message(2, splitApk("splits/camera-master.apk", "camera", true));
    return result({variant(variantTargeting(sdks(21, {1}), "", "", true) + extra, {base + extra, camera}) + extra,
                   variant(variantTargeting(sdks(1, {21}), abis({X86}, {ARM64_V8A}), densities({HDPI})),
                           {apkSet("base", 0, {standaloneApk("standalones/standalone-x86_hdpi.apk")})})}) +
           extra;
}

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

TEST(TocReader, ReadsVariantsModulesAndTargeting) {
    Result<Toc> read = readToc(sampleToc());
    ASSERT_FALSE(read.failure) << *read.failure;
    expectSample(read.value);
}

TEST(TocReader, SkipsFieldsItDoesNotKnowAtEveryLevel) {
    Result<Toc> read = readToc(sampleToc(unknownFields()));
    ASSERT_FALSE(read.failure) << *read.failure;
    expectSample(read.value);
}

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
        std::string bytes = result({variant("", {apkSet("base", 1, {message(1, c.targeting) + message(2, "a.apk")})})});
        Result<Toc> read = readToc(bytes);
        ASSERT_FALSE(read.failure) << *read.failure;
        const Targeting& t = read.value.variants.at(0).modules.at(0).apks.at(0).targeting;
        EXPECT_EQ(t.density.value, c.densities);
        EXPECT_EQ(t.sdk.value, c.sdks);
        EXPECT_EQ(t.abi.value, c.abis);
    }
}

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
    for (const auto& c : cases) {
        Result<Toc> read = readToc(c.bytes);
        ASSERT_TRUE(read.failure) << c.problem;
        EXPECT_NE(read.failure->find(c.problem), std::string::npos) << *read.failure;
    }
}

TEST(TocReader, EveryCutOfAValidTocIsReadOrRefusedSafely) {
    std::string bytes = sampleToc(unknownFields());
    for (size_t size = 0; size < bytes.size(); ++size) {
        Result<Toc> read = readToc(bytes.substr(0, size));
        if (read.failure) {
            EXPECT_FALSE(read.failure->empty());
        }
    }
}

TEST(TocReader, EmptyBytesHoldNoVariant) {
    Result<Toc> read = readToc("");
    EXPECT_FALSE(read.failure);
    EXPECT_TRUE(read.value.variants.empty());
}

}  // namespace
