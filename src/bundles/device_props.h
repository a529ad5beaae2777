#pragma once

#include <string>
#include <vector>

// What a split-APK choice needs to know about the device.
struct DeviceSpec {
    std::vector<std::string> abis;       // preferred first, device spelling: "arm64-v8a"
    int sdk = 0;                         // API level; 0 when the device did not say
    std::vector<std::string> languages;  // language parts, lower case: "de"
    int density = 0;                     // dpi; 0 when unknown
};

// From the text of `adb shell getprop` ("[key]: [value]" lines).
// ABIs: ro.product.cpu.abilist, else ro.product.cpu.abi then ro.product.cpu.abi2.
// SDK: ro.build.version.sdk. Languages: persist.sys.locale, ro.product.locale,
// ro.product.locale.language, each once. Density: ro.sf.lcd_density, else
// qemu.sf.lcd_density (emulators); 0 when absent, the caller then asks `wm density`.
DeviceSpec deviceSpecFromProps(const std::string& getpropOutput);

// From the text of `adb shell wm density`: the override when there is one,
// else the physical density; 0 when neither is there.
int densityFromWm(const std::string& wmOutput);

// "de-DE", "pt_BR", "zh-Hans-CN" -> "de", "pt", "zh"; old codes iw, in, ji
// become he, id, yi, so that both spellings compare equal.
std::string languageOf(const std::string& locale);
