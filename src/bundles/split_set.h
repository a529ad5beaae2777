#pragma once

// The choice shared by every kind of bundle, once each APK is known by its
// module, split name and targeting.

#include <string>
#include <vector>

#include "choice.h"
#include "targeting.h"

struct SplitApk {
    std::string entry;   // as the archive lists it
    std::string module;  // "base" for the base module
    std::string splitId; // "" for the base APK, "camera", "config.de", "camera.config.de"
    bool master = false;
    Targeting targeting;
};

// The module, split id and targeting that a split name (as in file names and
// .xapk ids) stands for: "" or "base" is the base APK, "config.<q>" a config
// split of base, "<m>" a feature module's own APK, "<m>.config.<q>" its config split.
SplitApk splitFromName(const std::string& entry, const std::string& splitName);

// Per module, base first: master, ABI split, density splits, language splits.
// Refuses a bundle without exactly one base APK, with a split name twice, with
// a module whose master is missing or whose ABI splits leave out the device.
Result<BundleChoice> chooseSplits(const std::vector<SplitApk>& splits, const DeviceSpec& device);

// "This app has native code for x86 only; the device supports arm64-v8a."
std::string nativeCodeMessage(const std::vector<std::string>& appAbis, const DeviceSpec& device);
// Whether the entry's name ends in ".apk", in any case.
bool isApkName(const std::string& entry);
// The archive's entry whose path is path ('\' and '/' alike); "" when none.
std::string entryNamed(const std::vector<std::string>& entries, const std::string& path);
// No choice, for this reason.
Result<BundleChoice> refused(const std::string& reason);
