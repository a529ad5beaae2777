#include <gtest/gtest.h>

#include "bundles/device_props.h"

namespace {

using Strings = std::vector<std::string>;

TEST(DeviceFromProps, ReadsAbisSdkLanguagesAndDensity) {
    struct {
        const char* props;
        Strings abis;
        int sdk;
        Strings languages;
        int density;
    } cases[] = {
        {"[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]\n[ro.build.version.sdk]: [33]\n"
         "[persist.sys.locale]: [de-DE]\n[ro.product.locale]: [en-US]\n[ro.sf.lcd_density]: [440]\n",
         {"arm64-v8a", "armeabi-v7a", "armeabi"}, 33, {"de", "en"}, 440},
        // adb on Windows ends lines with CR LF.
        {"[ro.product.cpu.abilist]: [x86_64,x86]\r\n[ro.build.version.sdk]: [29]\r\n[ro.product.locale]: [fr-FR]\r\n",
         {"x86_64", "x86"}, 29, {"fr"}, 0},
        // Old devices: abi and abi2, the locale split in two, no abilist.
        {"[ro.product.cpu.abi]: [armeabi-v7a]\n[ro.product.cpu.abi2]: [armeabi]\n[ro.build.version.sdk]: [19]\n"
         "[ro.product.locale.language]: [it]\n[ro.product.locale.region]: [IT]\n",
         {"armeabi-v7a", "armeabi"}, 19, {"it"}, 0},
        // abilist wins over abi; each language once; blanks and empty items dropped.
        {"[ro.product.cpu.abi]: [x86]\n[ro.product.cpu.abilist]: [ arm64-v8a, ,armeabi-v7a,arm64-v8a]\n"
         "[persist.sys.locale]: [en-GB]\n[ro.product.locale]: [en-US]\n",
         {"arm64-v8a", "armeabi-v7a"}, 0, {"en"}, 0},
        // Emulators give their density in qemu.sf.lcd_density.
        {"[qemu.sf.lcd_density]: [420]\n", {}, 0, {}, 420},
        {"[ro.sf.lcd_density]: [560]\n[qemu.sf.lcd_density]: [420]\n", {}, 0, {}, 560},
        // Not numbers, lines of other shapes, a value with brackets inside.
        {"[ro.build.version.sdk]: [S]\n[ro.sf.lcd_density]: []\nwarning: something\n[ro.product.locale]: [pt_BR]\n"
         "[x]: [a]: [b]\n",
         {}, 0, {"pt"}, 0},
        {"", {}, 0, {}, 0},
    };
    for (const auto& c : cases) {
        DeviceSpec device = deviceSpecFromProps(c.props);
        EXPECT_EQ(device.abis, c.abis) << c.props;
        EXPECT_EQ(device.sdk, c.sdk) << c.props;
        EXPECT_EQ(device.languages, c.languages) << c.props;
        EXPECT_EQ(device.density, c.density) << c.props;
    }
}

TEST(DensityFromWm, TakesTheOverrideElseThePhysicalDensity) {
    struct {
        const char* output;
        int density;
    } cases[] = {
        {"Physical density: 440\n", 440},
        {"Physical density: 440\nOverride density: 480\n", 480},
        {"Physical density: 420\r\nOverride density: 360\r\n", 360},
        {"Override density: 300\nPhysical density: 400\n", 300},
        {"Physical density: big\n", 0},
        {"", 0},
        {"error: no devices/emulators found\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(densityFromWm(c.output), c.density) << c.output;
}

TEST(LanguageOf, KeepsTheLanguagePartInLowerCase) {
    struct {
        const char* locale;
        const char* language;
    } cases[] = {
        {"de-DE", "de"}, {"pt_BR", "pt"}, {"zh-Hans-CN", "zh"}, {"FIL", "fil"}, {"en", "en"},
        {"iw-IL", "he"}, {"he", "he"},     {"in", "id"},         {"ji", "yi"},   {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(languageOf(c.locale), c.language) << c.locale;
}

}  // namespace
