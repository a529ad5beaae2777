/*
 * Tests describeDevice, which builds a DeviceSpec from the raw text of several device commands
 * gathered in DeviceAnswers. The spec holds ABIs, SDK level, density, languages, features, GL ES
 * version and extensions. Tests also cover the smaller readers densityFromWm, languagesFromConfig
 * and languageOf. Each field has an order of sources: for ABIs the activity config comes before
 * the properties, for density wm comes after ro.sf.lcd_density and qemu.sf.lcd_density, and
 * languages end in "en". A failed, malformed or oversized answer leaves its field empty or zero,
 * so the next source is used.
 */
#include <gtest/gtest.h>

#include <functional>

#include "bundles/device_props.h"

namespace {

using Strings = std::vector<std::string>;
using Set = std::set<std::string>;

// Sets only the three texts the locale and property tests vary; the other answers keep their
// DeviceAnswers defaults.
DeviceAnswers answered(std::string properties, std::string activityConfig = "", std::string systemLocales = "") {
    DeviceAnswers answers;
    answers.properties = std::move(properties);
    answers.activityConfig = std::move(activityConfig);
    answers.systemLocales = std::move(systemLocales);
    return answers;
}

// Properties arrive as "[name]: [value]" lines. A codename other than REL raises the SDK by one
// (34 becomes 35). ro.sf.lcd_density wins over qemu.sf.lcd_density. A non-number, an empty value
// or a value holding extra brackets gives 0.
TEST(DescribeDevice, ReadsAbisSdkAndDensityFromTheProperties) {
    struct {
        const char* props;
        Strings abis;
        int sdk;
        int density;
    } cases[] = {
        {"[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]\n[ro.build.version.sdk]: [33]\n"
         "[ro.sf.lcd_density]: [440]\n",
         {"arm64-v8a", "armeabi-v7a", "armeabi"}, 33, 440},
        // adb on Windows ends lines with CR LF.
        {"[ro.product.cpu.abilist]: [x86_64,x86]\r\n[ro.build.version.sdk]: [29]\r\n", {"x86_64", "x86"}, 29, 0},
        // Old devices: abi and abi2, no abilist.
        {"[ro.product.cpu.abi]: [armeabi-v7a]\n[ro.product.cpu.abi2]: [armeabi]\n[ro.build.version.sdk]: [19]\n",
         {"armeabi-v7a", "armeabi"}, 19, 0},
        // abilist wins over abi; each ABI once; blanks and empty items dropped.
        {"[ro.product.cpu.abi]: [x86]\n[ro.product.cpu.abilist]: [ arm64-v8a, ,armeabi-v7a,arm64-v8a]\n",
         {"arm64-v8a", "armeabi-v7a"}, 0, 0},
        // A preview build counts as the next API level, as its apps target it.
        {"[ro.build.version.sdk]: [34]\n[ro.build.version.codename]: [VanillaIceCream]\n", {}, 35, 0},
        {"[ro.build.version.sdk]: [34]\n[ro.build.version.codename]: [REL]\n", {}, 34, 0},
        // Emulators give their density in qemu.sf.lcd_density.
        {"[qemu.sf.lcd_density]: [420]\n", {}, 0, 420},
        {"[ro.sf.lcd_density]: [560]\n[qemu.sf.lcd_density]: [420]\n", {}, 0, 560},
        // Not numbers, lines of other shapes, a value with brackets inside.
        {"[ro.build.version.sdk]: [S]\n[ro.sf.lcd_density]: []\nwarning: something\n[x]: [a]: [b]\n", {}, 0, 0},
        {"", {}, 0, 0},
    };
    for (const auto& c : cases) {
        DeviceSpec device = describeDevice(answered(c.props));
        EXPECT_EQ(device.abis, c.abis) << c.props;
        EXPECT_EQ(device.sdk, c.sdk) << c.props;
        EXPECT_EQ(device.density, c.density) << c.props;
    }
}

// From the config, "de-rDE,fr-rFR,b+sr+Latn+RS" gives de, fr and sr, and "de-rDE,de-rAT" gives de
// once. The settings list maps iw to he, and "null" or an unknown command gives nothing, so the
// next source is used.
TEST(DescribeDevice, TakesTheUsersWholeLocaleListElseOneLocaleElseEnglish) {
    const std::string factory = "[ro.product.locale]: [en-US]\n";
    struct {
        std::string props;
        const char* config;
        const char* systemLocales;
        Strings languages;
    } cases[] = {
        // am get-config: every language of the user's list, in order, never the factory's.
        {"[persist.sys.locale]: [de-DE]\n" + factory,
         "config: mcc262-mnc1-de-rDE,fr-rFR,b+sr+Latn+RS-ldltr-sw411dp-w411dp-h842dp-normal-long-port-notnight-"
         "420dpi-finger-v33\nabi: arm64-v8a\n",
         "de-DE,fr-FR", {"de", "fr", "sr"}},
        {factory, "config: de-rDE,de-rAT-ldltr-v30\n", "null", {"de"}},
        // Without am get-config: the list in the system settings.
        {factory, "", "pt-BR,iw-IL\n", {"pt", "he"}},
        {factory, "Unknown command: get-config\n", "null\n", {"en"}},
        // A list of one from the properties: the user's, else the factory's.
        {"[persist.sys.locale]: [ja-JP]\n" + factory, "", "null", {"ja"}},
        {"[ro.product.locale]: [fr-FR]\n", "", "", {"fr"}},
        {"[ro.product.locale.language]: [it]\n[ro.product.locale.region]: [IT]\n", "", "", {"it"}},
        // None at all: bundletool's en-US.
        {"[ro.build.version.sdk]: [33]\n", "", "", {"en"}},
        {"[ro.build.version.sdk]: [33]\n", "config: mcc310-mnc260-ldltr-v33\n", "", {"en"}},
    };
    for (const auto& c : cases) {
        DeviceSpec device = describeDevice(answered(c.props, c.config, c.systemLocales));
        EXPECT_EQ(device.languages, c.languages) << c.config << c.systemLocales;
    }
}

// The reqGlEsVersion line gives glEsVersion and is not kept as a feature. The "=1" level is cut
// from vulkan.level, and lines without "feature:" are ignored. Extensions come only from the line
// after the GLES line under "SurfaceFlinger global state:", split on any run of blanks. The
// earlier GLES and GL_X lines are skipped.
TEST(DescribeDevice, ReadsFeaturesGlEsVersionExtensionsAndAbisFromTheirCommands) {
    DeviceAnswers answers;
    answers.properties = "[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a]\n[ro.build.version.sdk]: [33]\n";
    answers.activityConfig = "config: en-rUS-ldltr-v33\nabi: arm64-v8a,armeabi-v7a,armeabi\n";
    answers.features = "feature:reqGlEsVersion=0x30002\r\nfeature:android.hardware.camera\r\n"
                       "feature:android.hardware.vulkan.level=1\r\nnot a feature\r\n";
    answers.wmDensity = "Physical density: 420\n";
    answers.surfaceFlinger = "Display identification data:\nGLES: not this one\nGL_X\n"
                             "SurfaceFlinger global state:\nEGL implementation : 1.5\nEGL_KHR_image\n"
                             "GLES: Qualcomm, Adreno (TM) 640, OpenGL ES 3.2 V@415.0\n"
                             "GL_OES_EGL_image GL_KHR_texture_compression_astc_ldr  GL_AMD_compressed_ATC_texture \n"
                             "RenderEngine supports protected context: 1\n";
    DeviceSpec device = describeDevice(answers);
    // The activity config's abi line (three ABIs) wins over the property list (two).
    EXPECT_EQ(device.abis, (Strings{"arm64-v8a", "armeabi-v7a", "armeabi"}));
    EXPECT_EQ(device.features, (Set{"android.hardware.camera", "android.hardware.vulkan.level"}));
    EXPECT_EQ(device.glEsVersion, 0x30002);
    EXPECT_EQ(device.glExtensions,
              (Set{"GL_OES_EGL_image", "GL_KHR_texture_compression_astc_ldr", "GL_AMD_compressed_ATC_texture"}));
    EXPECT_EQ(device.density, 420);  // not among the properties: wm density
    EXPECT_EQ(device.deviceTier, 0);

    // Questions left unanswered (an old Android, a command that failed): nothing known.
    DeviceAnswers unanswered = answered(answers.properties);
    unanswered.features = "Error: unknown list type 'features'\n";
    unanswered.surfaceFlinger = "Can't find service: SurfaceFlinger\n";
    // With the activity config empty, ABIs fall back to the properties and languages to "en". The
    // error texts yield no features, no version and no extensions.
    DeviceSpec silent = describeDevice(unanswered);
    EXPECT_EQ(silent.abis, (Strings{"arm64-v8a", "armeabi-v7a"}));
    EXPECT_TRUE(silent.features.empty());
    EXPECT_EQ(silent.glEsVersion, 0);
    EXPECT_TRUE(silent.glExtensions.empty());
    EXPECT_EQ(silent.density, 0);
    EXPECT_EQ(silent.languages, Strings{"en"});
}

// count items made by name(i), each twice, joined by separator.
std::string listOf(size_t count, const std::function<std::string(size_t)>& name, const std::string& separator) {
    std::string list;
    // For count 2 with names a and b and separator ",", this gives "a,b,a,b". i % count starts the
    // names over after count, so every item is listed twice.
    for (size_t i = 0; i < 2 * count; ++i) list += (i > 0 ? separator : "") + name(i % count);
    return list;
}

// Three lower-case letters, base 26: 0 gives "aaa" and 27 gives "abb". The names stay distinct
// below 17576, well past 4097.
std::string language(size_t i) {
    return {static_cast<char>('a' + i / 676), static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26)};
}

// A phone lists a few hundred of anything at most: a list of more than
// 4096 (each item once) counts as one the device did not give, so the next
// source is asked, else bundletool's fallback is taken.
TEST(DescribeDevice, TakesAListLongerThanAnyDevicesForNone) {
    // With 4096 distinct items, each listed twice, a list is kept and de-duplicated to 4096 in
    // first-seen order. With 4097 every list is refused: ABIs fall back to ro.product.cpu.abi
    // (x86_64), languages to persist.sys.locale (fr), and features and extensions to empty.
    // glEsVersion is also 0, since the whole features answer is dropped.
    for (size_t count : {4096, 4097}) {
        auto abi = [](size_t i) { return "abi" + std::to_string(i); };
        auto feature = [](size_t i) { return "feature:f" + std::to_string(i); };
        auto extension = [](size_t i) { return "GL_" + std::to_string(i); };
        DeviceAnswers answers;
        answers.properties = "[ro.product.cpu.abilist]: [" + listOf(count, abi, ",") +
                             "]\n[ro.product.cpu.abi]: [x86_64]\n[persist.sys.locale]: [fr-FR]\n";
        answers.activityConfig = "config: mcc310-mnc260-" + listOf(count, language, ",") + "-ldltr-v33\nabi: " +
                                 listOf(count, abi, ",") + "\n";
        answers.systemLocales = listOf(count, language, ",");
        answers.features = "feature:reqGlEsVersion=0x30002\n" + listOf(count, feature, "\n");
        answers.surfaceFlinger = "SurfaceFlinger global state:\nGLES: Mali\n" + listOf(count, extension, " ") + "\n";
        DeviceSpec device = describeDevice(answers);
        bool given = count == 4096;
        EXPECT_EQ(device.abis.size(), given ? count : 1u);
        EXPECT_EQ(device.abis.back(), given ? abi(count - 1) : "x86_64");
        EXPECT_EQ(device.languages.size(), given ? count : 1u);
        EXPECT_EQ(device.languages.front(), given ? "aaa" : "fr");
        EXPECT_EQ(device.features.size(), given ? count : 0u);
        EXPECT_EQ(device.glEsVersion, given ? 0x30002 : 0);
        EXPECT_EQ(device.glExtensions.size(), given ? count : 0u);
    }
}

// An override wins wherever it stands, CR LF endings are read, and an unreadable number or any
// other text gives 0.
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

// Locales are taken only from the tokens just before ldltr or ldrtl. mcc and mnc tokens are
// skipped, and "b+es+419" gives es. Without a layout direction nothing is read.
TEST(LanguagesFromConfig, TheLocalesBetweenTheNetworkAndTheLayoutDirection) {
    struct {
        const char* output;
        Strings languages;
    } cases[] = {
        {"config: mcc310-mnc260-en-rUS,es-rUS-ldltr-sw411dp-v34\n", {"en", "es"}},
        {"config: en-rGB-ldltr-v29\r\n", {"en"}},
        {"config: mcc310-mnc260-b+es+419,ar-rEG,fil-ldrtl-v34\n", {"es", "ar", "fil"}},
        {"config: mcc310-mnc260-ldltr-v33\n", {}},
        {"config: en-rUS-sw411dp-v33\n", {}},  // no layout direction: not read as locales
        {"abi: arm64-v8a\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(languagesFromConfig(c.output), c.languages) << c.output;
}

// The part before the first '-' or '_' is lower-cased, and the old codes iw, in and ji become he,
// id and yi. An empty locale stays empty.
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
