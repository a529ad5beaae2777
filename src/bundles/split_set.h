#pragma once

// The choice shared by every kind of bundle, once each APK is known by its
// module, split name and targeting.

#include <string>
#include <vector>

#include "choice.h"
#include "targeting.h"

// More APKs than any app is made of, in a set known by names, or chosen for
// one install: such a bundle is refused before any work on its APKs.
constexpr size_t kMostSplits = 1000;

struct SplitApk {
    std::string entry;    // as the archive lists it
    std::string module;   // "base" for the base module
    std::string splitId;  // "" for the base APK, "camera", "config.de", "camera.config.de"
    bool master = false;
    bool assetPack = false;  // the module is an asset pack
    Qualifier qualifier = Qualifier::None;  // known by name only: the dimension its name gives
    Targeting targeting;
};

// The module, split id and targeting that a split name (as in file names and
// .xapk ids, without regard to case) stands for: "" or "base" is the base
// APK, "config.<q>" a config split of base, "<m>" a feature module's own APK,
// "<m>.config.<q>" its config split. The targeting has values only.
SplitApk splitFromName(const std::string& entry, const std::string& splitName);

// Per module, in the order given but base first: its master, then each
// other APK that fits the device in every dimension. Refuses a bundle
// without exactly one base APK, with a split name twice, with a module whose
// master is missing, or whose ABI splits all leave out the device, and one
// that has more than kMostSplits APKs for the device.
Result<BundleChoice> chooseSplits(const std::vector<SplitApk>& splits, const DeviceSpec& device);
// Sets known by their names only (SAI, .apkm, .xapk): in each module a
// split's siblings in its dimension become its alternatives, as a toc.pb
// would say. The device is not asked for its tier, nor about names that
// nothing here knows: a module's lone split of that kind is installed;
// several that nothing here can tell apart are left out, and named. A set
// of more than kMostSplits APKs is refused.
Result<BundleChoice> chooseByNameTargeting(std::vector<SplitApk> splits, const DeviceSpec& device);

// "This app has native code for x86 only; the device supports arm64-v8a."
std::string nativeCodeMessage(const std::vector<std::string>& appAbis, const DeviceSpec& device);
// Whether the entry's name ends in ".apk", in any case.
bool isApkName(const std::string& entry);
// The archive's entry whose path is path ('\' and '/' alike); "" when none.
std::string entryNamed(const std::vector<std::string>& entries, const std::string& path);
// No choice, for this reason.
Result<BundleChoice> refused(const std::string& reason);
