// Which app an APK is: the facts of its AndroidManifest.xml that messages
// need, read the way the phone's quick check of a package reads them, and
// the native ABIs it carries. Every text here is safe to print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

// An Android API level, or the codename of a preview (api 0 then).
struct SdkLevel {
    int api = 1;
    std::string codename;
};

struct ApkManifest {
    std::string packageName;  // "" when missing or not a valid package name
    int64_t versionCode = 0;  // versionCodeMajor << 32 | versionCode
    std::string versionName;  // the text, "@0x7F0A0001" for a resource reference, "" when none
    SdkLevel minSdk;          // 1 when not given
    SdkLevel targetSdk;       // minSdk when not given
    std::string split;        // "" for a base APK, else "config.arm64_v8a", "camera", ...
    bool isFeatureSplit = false;
    bool testOnly = false;  // <application android:testOnly="true">
};

// The manifest's facts; on damage, the reason in plain words.
Failure readApkManifest(std::string_view bytes, ApkManifest& manifest);

// The ABIs of the native libraries among an APK's entry names
// ("lib/arm64-v8a/libx.so" -> "arm64-v8a"), each once, in first-seen order.
std::vector<std::string> nativeAbis(const std::vector<std::string>& entryNames);

// A Java package name: two or more dot-separated parts, each a letter then
// letters, digits or '_'.
bool isPackageName(std::string_view name);
