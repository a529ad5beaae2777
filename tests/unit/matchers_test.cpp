/*
 * Tests whether one split of an app bundle fits a device along each targeting dimension, and
 * whether a module's conditions hold. A Dimension holds the split's value and the alternatives
 * that other splits of that dimension target. An empty Dimension fits any device, and a split with
 * no value is the fallback, fitting only devices that no alternative serves. Device facts come as
 * plain lists or a DeviceSpec; textureFormatsOf turns its GL extensions into the ordered list that
 * textureFormatFits reads.
 */
#include <gtest/gtest.h>

#include "bundles/matchers.h"

namespace {

using Strings = std::vector<std::string>;
using Dpis = std::vector<int>;
using Formats = std::vector<int>;
// Most preferred ABI first, as the order decides.
const Strings phone{"arm64-v8a", "armeabi-v7a", "armeabi"};

// The first device ABI found in value or alternatives decides, and the split fits only if that ABI
// is its value. With armeabi-v7a against x86, arm64-v8a is in neither, so armeabi-v7a decides and
// fits. A device with no ABIs fits no split that has a value.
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

// The higher bucket wins before the midpoint. With buckets 160 and 240, 182 dpi already takes 240,
// though 160 is nearer, and with 160 and 320 the switch comes at 198. Below the lowest bucket the
// lowest is taken, and above the highest the highest; kNoDpi is ignored, and 0 means no bucket.
TEST(BestDpi, FollowsAndroidsResourceRule) {
    const Dpis five{160, 240, 320, 480, 640};
    const Dpis all{120, 160, 240, 320, 480, 640};
    struct {
        Dpis dpis;
        int from, to;  // every device dpi in between, both included
        int best;
    } cases[] = {
        // Where the rule and "nearest, ties to the higher" part: the higher bucket wins early.
        {five, 161, 181, 160}, {five, 182, 199, 240}, {five, 241, 263, 240}, {five, 264, 279, 320},
        {five, 321, 363, 320}, {five, 364, 399, 480}, {five, 481, 526, 480}, {five, 527, 559, 640},
        {{160, 320}, 220, 220, 320}, {{160, 320}, 161, 197, 160}, {{160, 320}, 198, 319, 320},
        // Both rules agree: ties and the usual phone densities.
        {all, 400, 400, 480}, {all, 280, 280, 320}, {all, 420, 420, 480}, {all, 440, 440, 480},
        {all, 560, 560, 640}, {all, 360, 360, 320},
        // An exact bucket; buckets on one side only; tvdpi and dpis of any value.
        {all, 480, 480, 480}, {all, 641, 900, 640}, {all, 1, 120, 120}, {{213, 320}, 213, 213, 213},
        {{480, kNoDpi}, 160, 160, 480}, {{kNoDpi}, 160, 160, 0}, {{}, 160, 160, 0},
    };
    for (const auto& c : cases) {
        for (int device = c.from; device <= c.to; ++device)
            EXPECT_EQ(bestDpi(c.dpis, device), c.best) << device << " dpi among " << ::testing::PrintToString(c.dpis);
    }
}

// Fits when bestDpi over value and alternatives picks the value. At 400 dpi, 320 against 480 picks
// 480, so 320 does not fit. A kNoDpi value fits even where an alternative is best.
TEST(DensityFits, WhenTheBestBucketIsTheValue) {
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
        {{{160}, {320}}, 220, false},
        {{{240}, {120, 160, 320, 480, 640}}, 190, true},
        {{{kNoDpi}, {480}}, 480, true},
        {{{320}, {480}}, 0, true},  // unknown density excludes nothing
    };
    for (const auto& c : cases) EXPECT_EQ(densityFits(c.density, c.device), c.fits) << c.device;
}

// Languages match by their first part and ignore case, so pt-BR fits pt, and iw fits he. A device
// with no languages fits no split with a value. The fallback fits when some device language is in
// no alternative: de and it fit against de and fr, but de and fr do not.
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

// The split fits when its value is the highest of value and alternatives not above the device.
// Among 1, 21, 23 and 31, level 22 picks 21 and fits, but 23 picks 23.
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

// The first device format that any split serves decides; if none is served, or the device lists no
// formats, only the fallback fits.
TEST(TextureFormatFits, MostPreferredDeviceFormatDecidesElseTheFallback) {
    const Formats adreno{kAstc, kAtc, kEtc2, kEtc1Rgb8};
    const Formats powerVr{kPvrtc, kEtc1Rgb8};
    struct {
        Dimension<int> format;
        Formats device;
        bool fits;
    } cases[] = {
        {{}, adreno, true},
        {{{kAstc}, {kEtc2, kEtc1Rgb8}}, adreno, true},
        {{{kEtc2}, {kAstc, kEtc1Rgb8}}, adreno, false},
        {{{kEtc2}, {kPvrtc}}, adreno, true},  // ASTC and ATC are nobody's here: ETC2 is next
        {{{kEtc1Rgb8}, {kAstc, kEtc2}}, powerVr, true},
        {{{kAstc}, {kEtc1Rgb8}}, powerVr, false},
        // The fallback (other_tcf): when none of the device's formats has a split, or they are unknown.
        {{{}, {kPvrtc, kEtc2}}, powerVr, false},
        {{{}, {kAstc, kDxt1}}, {kEtc2, kEtc1Rgb8}, true},
        {{{}, {kAstc, kEtc2}}, {}, true},
        {{{kAstc}, {kEtc2}}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textureFormatFits(c.format, c.device), c.fits) << ::testing::PrintToString(c.format.value) << " on "
                                                                 << ::testing::PrintToString(c.device);
}

// The order is a fixed preference, not the order of the extensions, and two ASTC extensions give
// one kAstc. ETC2 comes from a GL ES version of 3.0 or higher even without an extension, so
// version 2.0 (0x20000) lacks it.
TEST(TextureFormatsOf, GlExtensionsMostPreferredFirstAndEtc2FromGlEs3) {
    const Strings adreno{"GL_OES_EGL_image", "GL_OES_compressed_ETC1_RGB8_texture", "GL_AMD_compressed_ATC_texture",
                         "GL_KHR_texture_compression_astc_ldr", "GL_KHR_texture_compression_astc_hdr"};
    const Strings every{"GL_OES_compressed_paletted_texture", "GL_OES_compressed_ETC1_RGB8_texture",
                        "GL_AMD_compressed_3DC_texture",      "GL_AMD_compressed_ATC_texture",
                        "GL_EXT_texture_compression_latc",    "GL_EXT_texture_compression_dxt1",
                        "GL_EXT_texture_compression_s3tc",    "GL_IMG_texture_compression_pvrtc",
                        "GL_KHR_texture_compression_astc_ldr"};
    struct {
        Strings extensions;
        int glEs;
        Formats formats;
    } cases[] = {
        {adreno, 0x30002, {kAstc, kAtc, kEtc2, kEtc1Rgb8}},
        {adreno, 0x20000, {kAstc, kAtc, kEtc1Rgb8}},
        {every, 0x30000,
         {kAstc, kPvrtc, kS3tc, kDxt1, kLatc, kAtc, kThreeDc, kEtc2, kEtc1Rgb8, kPaletted}},
        {{"GL_OES_EGL_image"}, 0x30001, {kEtc2}},
        // Extensions unknown: no format, so the fallback.
        {{}, 0x30002, {}},
    };
    // With no extensions at all even ETC2 is left out, so the list stays empty.
    for (const auto& c : cases) {
        DeviceSpec device;
        device.glExtensions = {c.extensions.begin(), c.extensions.end()};
        device.glEsVersion = c.glEs;
        EXPECT_EQ(textureFormatsOf(device), c.formats) << ::testing::PrintToString(c.extensions);
    }
}

// A tier fits only when it is the value; an empty value beside alternatives never fits. Country
// sets and groups fit only when no value is set.
TEST(DeviceTierCountrySetAndGroups, TheTierInValueAndOnlyFallbacksOtherwise) {
    EXPECT_TRUE(deviceTierFits({}, 0));
    EXPECT_TRUE(deviceTierFits({{0}, {1, 2}}, 0));
    EXPECT_FALSE(deviceTierFits({{1}, {0, 2}}, 0));
    EXPECT_TRUE(deviceTierFits({{1}, {0, 2}}, 1));
    EXPECT_FALSE(deviceTierFits({{}, {0}}, 0));
    // A device in no country set and no group gets what is meant for the rest.
    EXPECT_TRUE(countrySetFits({}));
    EXPECT_TRUE(countrySetFits({{}, {"latam", "europe"}}));
    EXPECT_FALSE(countrySetFits({{"latam"}, {"europe"}}));
    EXPECT_TRUE(deviceGroupsFit({}));
    EXPECT_FALSE(deviceGroupsFit({"high_end"}));
}

// unmetCondition returns the first unmet condition as a phrase, or an empty string, with the SDK
// checked before features, as the last case shows. The GL ES feature is compared with glEsVersion
// 0x30001, so 0x30002 fails and is shown as 3.2.
TEST(UnmetCondition, EveryConditionOfAModuleMustHold) {
    DeviceSpec phone;
    phone.sdk = 30;
    phone.features = {"android.hardware.camera", "android.hardware.camera.ar"};
    phone.glEsVersion = 0x30001;
    using Features = std::vector<RequiredFeature>;
    struct {
        ModuleConditions conditions;
        const char* unmet;
    } cases[] = {
        {{}, ""},
        {{{{24}, {}}, {}, {}}, ""},
        {{{{30}, {}}, {}, {}}, ""},
        {{{{31}, {}}, {}, {}}, "needs Android API level 31 or newer"},
        {{{}, Features{{"android.hardware.camera.ar", 0}, {"android.hardware.camera", 0}}, {}}, ""},
        {{{}, Features{{"android.hardware.camera", 0}, {"android.hardware.nfc", 0}}, {}},
         "needs the device feature android.hardware.nfc"},
        {{{}, Features{{"android.hardware.opengles.version", 0x30001}}, {}}, ""},
        {{{}, Features{{"android.hardware.opengles.version", 0x30002}}, {}}, "needs OpenGL ES 3.2"},
        {{{}, {}, {"high_end", "tablets"}}, "only for the device groups high_end or tablets"},
        {{{{31}, {}}, Features{{"android.hardware.nfc", 0}}, {}}, "needs Android API level 31 or newer"},
    };
    for (const auto& c : cases) EXPECT_EQ(unmetCondition(c.conditions, phone), c.unmet);
    // A device that did not list its features meets no feature condition.
    EXPECT_EQ(unmetCondition({{}, Features{{"android.hardware.opengles.version", 0x20000}}, {}}, DeviceSpec{}),
              "needs OpenGL ES 2.0");
}

}  // namespace
