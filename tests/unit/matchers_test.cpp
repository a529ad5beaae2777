#include <gtest/gtest.h>

#include "bundles/matchers.h"

namespace {

using Strings = std::vector<std::string>;
using Dpis = std::vector<int>;
using Picks = std::vector<size_t>;
const Strings phone{"arm64-v8a", "armeabi-v7a", "armeabi"};

TEST(AbiFits, FirstDeviceAbiInValueOrAlternativesDecides) {
    struct {
        Dimension<std::string> abi;
        Strings device;
        bool fits;
    } cases[] = {
        {{}, phone, true},
        {{{"arm64-v8a"}, {"armeabi-v7a", "x86"}}, phone, true},
        {{{"armeabi-v7a"}, {"arm64-v8a", "x86"}}, phone, false},
        {{{"armeabi-v7a"}, {"x86"}}, phone, true},
        {{{"x86"}, {"x86_64"}}, phone, false},
        {{{}, {"x86", "x86_64"}}, phone, true},  // fallback for the ABIs nobody else serves
        {{{}, {"armeabi", "x86"}}, phone, false},
        {{{"arm64-v8a"}, {}}, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(abiFits(c.abi, c.device), c.fits) << ::testing::PrintToString(c.abi.value);
}

TEST(NearestDpi, TakesTheClosestBucketAndTheHigherOnATie) {
    struct {
        Dpis dpis;
        int device;
        int nearest;
    } cases[] = {
        {{120, 160, 240, 320, 480, 640}, 480, 480},
        {{120, 160, 240, 320, 480, 640}, 440, 480},
        {{120, 160, 240, 320, 480, 640}, 420, 480},
        {{120, 160, 240, 320, 480, 640}, 400, 480},  // tie 320 / 480
        {{120, 160, 240, 320, 480, 640}, 280, 320},  // tie 240 / 320
        {{120, 160, 240, 320, 480, 640}, 360, 320},
        {{120, 160, 240, 320, 480, 640}, 560, 640},  // tie 480 / 640
        {{160, 320}, 220, 160},                      // nearest, not Android's resource rule
        {{160, 320}, 900, 320},
        {{160, 320}, 1, 160},
        {{480, kNoDpi}, 160, 480},
        {{kNoDpi}, 160, 0},
        {{}, 160, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestDpi(c.dpis, c.device), c.nearest) << c.device;
}

TEST(DensityFits, WhenTheNearestBucketIsTheValue) {
    struct {
        Dimension<int> density;
        int device;
        bool fits;
    } cases[] = {
        {{}, 440, true},
        {{{480}, {120, 160, 240, 320, 640}}, 440, true},
        {{{320}, {120, 160, 240, 480, 640}}, 440, false},
        {{{320}, {480}}, 400, false},
        {{{480}, {320}}, 400, true},
        {{{kNoDpi}, {480}}, 480, true},
        {{{320}, {480}}, 0, true},  // unknown density excludes nothing
    };
    for (const auto& c : cases) EXPECT_EQ(densityFits(c.density, c.device), c.fits) << c.device;
}

TEST(LanguageFits, SharedLanguageOrAnUncoveredFallback) {
    struct {
        Dimension<std::string> language;
        Strings device;
        bool fits;
    } cases[] = {
        {{}, {"de"}, true},
        {{{"de"}, {"fr"}}, {"de"}, true},
        {{{"de"}, {}}, {"en", "de"}, true},
        {{{"fr"}, {"de"}}, {"de"}, false},
        {{{"pt-BR"}, {}}, {"pt"}, true},
        {{{"iw"}, {}}, {"he"}, true},
        {{{"DE"}, {}}, {"de"}, true},
        {{{"de"}, {}}, {}, false},
        {{{}, {"de", "fr"}}, {"en"}, true},  // fallback: en is nobody's
        {{{}, {"de", "fr"}}, {"de", "fr"}, false},
        {{{}, {"de", "fr"}}, {"de", "it"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageFits(c.language, c.device), c.fits) << ::testing::PrintToString(c.language.value);
}

TEST(SdkFits, TheHighestMinimumNotAboveTheDevice) {
    struct {
        Dimension<int> sdk;
        int device;
        bool fits;
    } cases[] = {
        {{}, 19, true},
        {{{21}, {1}}, 33, true},
        {{{21}, {1}}, 21, true},
        {{{21}, {1}}, 20, false},
        {{{1}, {21}}, 20, true},
        {{{1}, {21}}, 21, false},
        {{{21}, {1, 23, 31}}, 22, true},
        {{{21}, {1, 23, 31}}, 23, false},
        {{{23}, {1, 21, 31}}, 30, true},
        {{{31}, {1, 21, 23}}, 34, true},
        {{{0}, {}}, 0, true},
        {{{}, {21}}, 19, true},
        {{{}, {21}}, 21, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sdkFits(c.sdk, c.device), c.fits) << c.device;
}

TEST(PickAbiSplit, DeviceOrderFirstThenTheFallback) {
    using Splits = std::vector<Dimension<std::string>>;
    struct {
        Splits splits;
        Strings device;
        std::optional<size_t> picked;
    } cases[] = {
        {{{{"armeabi-v7a"}, {}}, {{"arm64-v8a"}, {}}, {{"x86"}, {}}}, phone, 1},
        {{{{"armeabi-v7a"}, {}}, {{"x86"}, {}}}, phone, 0},
        {{{{"armeabi"}, {}}, {{"x86"}, {}}}, phone, 0},
        {{{{"x86"}, {}}, {{"x86_64"}, {}}}, phone, std::nullopt},
        {{{{"x86"}, {}}, {{"arm64-v8a"}, {}}}, {"x86_64", "x86", "arm64-v8a"}, 0},
        {{{{"x86"}, {}}, {{}, {"x86"}}}, phone, 1},
        {{{{"x86"}, {}}}, {}, std::nullopt},
        {{}, phone, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pickAbiSplit(c.splits, c.device), c.picked) << ::testing::PrintToString(c.device);
}

TEST(PickDensitySplits, TheNearestBucketAndNodpi) {
    const std::vector<Dimension<int>> all{{{120}, {}}, {{160}, {}}, {{240}, {}}, {{320}, {}},
                                          {{480}, {}}, {{640}, {}}, {{kNoDpi}, {}}};
    struct {
        int device;
        Picks picked;
    } cases[] = {
        {120, {0, 6}}, {160, {1, 6}}, {213, {2, 6}}, {240, {2, 6}}, {280, {3, 6}}, {400, {4, 6}},
        {420, {4, 6}}, {440, {4, 6}}, {560, {5, 6}}, {800, {5, 6}}, {0, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(pickDensitySplits(all, c.device), c.picked) << c.device;
    EXPECT_EQ(pickDensitySplits({{{320}, {}}, {{480}, {}}}, 100), Picks{0});
    EXPECT_EQ(pickDensitySplits({}, 480), Picks{});
}

TEST(PickLanguageSplits, EveryDeviceLanguage) {
    const std::vector<Dimension<std::string>> all{{{"de"}, {}}, {{"fr"}, {}}, {{"en"}, {}}, {{"pt"}, {}}};
    struct {
        Strings device;
        Picks picked;
    } cases[] = {
        {{"de"}, {0}}, {{"fr", "en"}, {1, 2}}, {{"ja"}, {}}, {{}, {}}, {{"pt"}, {3}},
    };
    for (const auto& c : cases) EXPECT_EQ(pickLanguageSplits(all, c.device), c.picked) << ::testing::PrintToString(c.device);
}

}  // namespace
