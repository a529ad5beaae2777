#pragma once

#include <set>
#include <string>
#include <vector>

// What a split-APK choice needs to know about the device. A question the
// device could not answer leaves its part empty (or 0), and the choice then
// takes bundletool's fallback for that dimension.
struct DeviceSpec {
    std::vector<std::string> abis;       // preferred first, device spelling: "arm64-v8a"
    int sdk = 0;                         // API level (a preview build's next one); 0 when not reported
    std::vector<std::string> languages;  // language parts, lower case, the user's first language first
    int density = 0;                     // dpi; 0 when unknown
    std::set<std::string> features;      // `pm list features` names, versions left off
    int glEsVersion = 0;                 // 0x30002 for OpenGL ES 3.2; 0 when unknown
    std::set<std::string> glExtensions;  // empty when unknown
    int deviceTier = 0;                  // not asked: a bundle's default tier, else 0
};

// What the device printed for each question.
struct DeviceAnswers {
    std::string properties;      // `getprop`: "[key]: [value]" lines
    std::string activityConfig;  // `am get-config`
    std::string systemLocales;   // `settings get system system_locales`
    std::string features;        // `pm list features`
    std::string wmDensity;       // `wm density`
    std::string surfaceFlinger;  // `dumpsys SurfaceFlinger`
};

// The device as bundletool sees it:
// - ABIs: the "abi:" line of am get-config, else ro.product.cpu.abilist,
//   else ro.product.cpu.abi then ro.product.cpu.abi2;
// - SDK: ro.build.version.sdk, one more on a preview build (a codename);
// - languages: the user's locale list from am get-config, else
//   system_locales, else the one locale persist.sys.locale, ro.product.locale
//   or ro.product.locale.language names (the first that is set); en when
//   there is none;
// - density: ro.sf.lcd_density, else qemu.sf.lcd_density (emulators), else wm density;
// - features and the OpenGL ES version from pm list features, the GL
//   extensions from the line after "GLES:" in SurfaceFlinger's global state.
// A list of more items than any device has (ABIs, locales, features, GL
// extensions) counts as one the device did not give.
DeviceSpec describeDevice(const DeviceAnswers& answers);

// From the text of `adb shell wm density`: the override when there is one,
// else the physical density; 0 when neither is there.
int densityFromWm(const std::string& wmOutput);
// The languages of the locale list in the "config:" line of am get-config
// ("config: mcc310-mnc260-de-rDE,fr-ldltr-..."); none when it names none.
std::vector<std::string> languagesFromConfig(const std::string& amOutput);

// "de-DE", "pt_BR", "zh-Hans-CN" -> "de", "pt", "zh"; old codes iw, in, ji
// become he, id, yi, so that both spellings compare equal.
std::string languageOf(const std::string& locale);
