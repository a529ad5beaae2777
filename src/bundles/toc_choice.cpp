// bundletool sets: toc.pb gives each APK's module, split id and targeting.
#include <algorithm>
#include <map>
#include <set>

#include "choice.h"
#include "matchers.h"
#include "split_set.h"
#include "toc_reader.h"
#include "util/text.h"

namespace {

// Returns true at the first APK of that kind in any module. This drops variants with nothing
// installable and tells a split variant from a standalone one.
bool holdsKind(const TocVariant& variant, TocApkKind kind) {
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind == kind) return true;
        }
    }
    return false;
}

// Only the ABIs that APKs are built for are gathered, not their alternatives; addIfAbsent keeps
// each name once.
void addAbis(const Dimension<std::string>& abi, std::vector<std::string>& abis) {
    for (const auto& name : abi.value) addIfAbsent(abis, name);
}

std::string sdkMessage(const std::vector<const TocVariant*>& variants, const DeviceSpec& device) {
    if (device.sdk <= 0)
        return "The device did not report its Android version (ro.build.version.sdk), so no part of the bundle can "
               "be chosen for it.";
    // needed becomes the lowest minimum API level that any variant starts at, with 0 meaning none
    // seen yet. Example: variants at 21 and 31 on a device at API 19 give needed 21.
    int needed = 0;
    for (const auto* variant : variants) {
        for (int min : variant->targeting.sdk.value) {
            if (needed == 0 || min < needed) needed = min;
        }
    }
    // Some variant starts at or below the device's level, yet none fit, so no single level can be
    // named. This also covers variants with no minimum, where needed stays 0.
    if (needed <= device.sdk)
        return "No variant of the bundle is meant for the device's Android version (API level " +
               std::to_string(device.sdk) + ").";
    return "This app needs Android API level " + std::to_string(needed) + " or newer; the device runs API level " +
           std::to_string(device.sdk) + ".";
}

// The first APK a variant lists, to name it by.
std::string firstApkOf(const TocVariant& variant) {
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind == TocApkKind::Split || apk.kind == TocApkKind::Standalone) return apk.path;
        }
    }
    return "";
}

// Variants that need the SDK runtime are not preferred: the plain ones work
// on every device. The SDK levels that only those variants start at are
// then no alternatives to the plain ones.
std::vector<const TocVariant*> withoutSdkRuntime(std::vector<const TocVariant*> variants,
                                                 std::set<int>& runtimeLevels) {
    std::vector<const TocVariant*> plain;
    for (const auto* variant : variants) {
        if (!variant->requiresSdkRuntime) plain.push_back(variant);
    }
    // When every variant needs the runtime there is nothing to prefer, so all are kept and
    // runtimeLevels stays empty.
    if (plain.empty()) return variants;
    // Example: a plain variant at 21 with alternative 33, and a runtime variant at 33, give {33}.
    // If a plain variant also started at 33, that level would be erased again.
    for (const auto* variant : variants) {
        if (variant->requiresSdkRuntime)
            runtimeLevels.insert(variant->targeting.sdk.value.begin(), variant->targeting.sdk.value.end());
    }
    for (const auto* variant : plain) {
        for (int level : variant->targeting.sdk.value) runtimeLevels.erase(level);
    }
    return plain;
}

Dimension<int> sdkWithout(Dimension<int> sdk, const std::set<int>& levels) {
    auto& alternatives = sdk.alternatives;
    alternatives.erase(std::remove_if(alternatives.begin(), alternatives.end(),
                                      [&](int level) { return levels.count(level) > 0; }),
                       alternatives.end());
    return sdk;
}

// The one variant that fits the device in SDK level, ABI, density and
// texture format; the reason in words when none does, or two do.
Result<const TocVariant*> chooseVariant(const Toc& toc, const DeviceSpec& device) {
    // Each list narrows the one before it. The first dimension that leaves no variant gives the
    // reason, so a device that fails in several dimensions hears only of the earliest.
    std::vector<const TocVariant*> usable, bySdk, byAbi, byDensity, fitting;
    for (const auto& variant : toc.variants) {
        if (holdsKind(variant, TocApkKind::Split) || holdsKind(variant, TocApkKind::Standalone))
            usable.push_back(&variant);
    }
    if (usable.empty()) return {{}, "The bundle's toc.pb lists no APK that can be installed on a device."};
    std::set<int> runtimeLevels;
    usable = withoutSdkRuntime(usable, runtimeLevels);
    for (const auto* variant : usable) {
        if (sdkFits(sdkWithout(variant->targeting.sdk, runtimeLevels), device.sdk)) bySdk.push_back(variant);
    }
    if (bySdk.empty()) return {{}, sdkMessage(usable, device)};
    std::vector<std::string> abis;
    // abis is filled from every variant that passed the SDK check, whether it fits the device or
    // not, so the native-code message can list what the bundle is built for.
    for (const auto* variant : bySdk) {
        if (abiFits(variant->targeting.abi, device.abis)) byAbi.push_back(variant);
        addAbis(variant->targeting.abi, abis);
    }
    if (byAbi.empty()) return {{}, nativeCodeMessage(abis, device)};
    for (const auto* variant : byAbi) {
        if (densityFits(variant->targeting.density, device.density)) byDensity.push_back(variant);
    }
    if (byDensity.empty())
        return {{}, "No variant of the bundle fits the device's screen density (" + std::to_string(device.density) +
                        " dpi)."};
    for (const auto* variant : byDensity) {
        if (textureFormatFits(variant->targeting.textureFormat, textureFormatsOf(device))) fitting.push_back(variant);
    }
    if (fitting.empty())
        return {{}, "No variant of the bundle has its textures in a format that the device's graphics can use."};
    // Two or more fitting variants are refused rather than one being picked; only the first two,
    // in toc order, are named.
    if (fitting.size() > 1)
        return {{}, "The bundle has two variants that fit the device equally (the one with " + firstApkOf(*fitting[0]) +
                        " and the one with " + firstApkOf(*fitting[1]) + "); it cannot tell which one to install."};
    return {fitting.front()};
}

// A module counts as install-time when the set says so, or when it gives no delivery type and the
// old on-demand flag is unset. Example: deliveryType 0 with onDemandDeprecated true reads as
// on-demand.
bool isInstallTime(const TocModule& module) {
    return module.deliveryType == kInstallTime ||
           (module.deliveryType == kUnknownDelivery && !module.onDemandDeprecated);
}

// Why a module or asset pack is not installed, for the "Left out" line.
std::string leftOutItem(const TocModule& module, const std::string& reason) {
    return module.name + " (" + reason + ")";
}

std::string deliveryInWords(const TocModule& module, const char* kind) {
    // Anything not install-time is called on-demand unless its type is fast-follow.
    return std::string(module.deliveryType == kFastFollow ? "a fast-follow " : "an on-demand ") + kind;
}

// The modules install-apks takes: base, every install-time module whose
// conditions the device meets, and what those depend on.
std::vector<const TocModule*> chooseModules(const TocVariant& variant, const DeviceSpec& device,
                                            std::vector<std::string>& leftOut) {
    // chosen keeps the order in which modules are first taken. isChosen, keyed by address, lets
    // choose add each module only once, however often it is reached.
    std::vector<const TocModule*> chosen;
    std::set<const TocModule*> isChosen;
    std::multimap<std::string, const TocModule*> byName;
    auto choose = [&](const TocModule& module) {
        if (isChosen.insert(&module).second) chosen.push_back(&module);
    };
    for (const auto& module : variant.modules) {
        byName.emplace(module.name, &module);
        // base is taken whatever its delivery type and conditions; an empty result from
        // unmetCondition means the device meets them all.
        if (module.name == "base" || (isInstallTime(module) && unmetCondition(module.conditions, device).empty()))
            choose(module);
    }
    // An index is used rather than an iterator because choose appends to chosen during the walk.
    // Each module added is walked in turn, so dependencies of dependencies are taken too.
    for (size_t i = 0; i < chosen.size(); ++i) {
        for (const auto& dependency : chosen[i]->dependencies) {
            auto [first, last] = byName.equal_range(dependency);
            for (auto named = first; named != last; ++named) choose(*named->second);
        }
    }
    // Every module not taken gets a reason: the unmet condition for an install-time module, or the
    // delivery type otherwise. A module taken only as a dependency is installed even when its own
    // conditions are unmet.
    for (const auto& module : variant.modules) {
        if (isChosen.count(&module)) continue;
        leftOut.push_back(leftOutItem(module, isInstallTime(module) ? unmetCondition(module.conditions, device)
                                                                    : deliveryInWords(module, "module")));
    }
    return chosen;
}

SplitApk splitOf(const TocModule& module, const TocApk& apk, bool assetPack) {
    SplitApk split;
    split.entry = apk.path;
    split.module = module.name;
    split.splitId = apk.splitId;
    split.master = apk.isMasterSplit;
    split.assetPack = assetPack;
    split.targeting = apk.targeting;
    return split;
}

// The split APKs of the chosen modules, then the slices of every
// install-time asset pack: one install session.
Result<BundleChoice> chooseSplitsOf(const Toc& toc, const TocVariant& variant, const DeviceSpec& device) {
    std::vector<std::string> leftOut;
    std::vector<SplitApk> splits;
    // Only Split APKs of the chosen modules are taken; other kinds in a split variant are ignored.
    for (const auto* module : chooseModules(variant, device, leftOut)) {
        for (const auto& apk : module->apks) {
            if (apk.kind == TocApkKind::Split) splits.push_back(splitOf(*module, apk, false));
        }
    }
    // Asset packs belong to the whole set rather than to a variant, so the same packs are offered
    // whichever variant was chosen.
    for (const auto& pack : toc.assetPacks) {
        if (!isInstallTime(pack)) {
            leftOut.push_back(leftOutItem(pack, deliveryInWords(pack, "asset pack")));
            continue;
        }
        for (const auto& apk : pack.apks) {
            if (apk.kind == TocApkKind::AssetSlice) splits.push_back(splitOf(pack, apk, true));
        }
    }
    // Which splits and slices suit the device is decided by chooseSplits. leftOut is attached only
    // when it succeeds; a failure is passed on as is.
    Result<BundleChoice> choice = chooseSplits(splits, device);
    if (!choice.failure) choice.value.leftOut = leftOut;
    return choice;
}

// The first standalone APK, in toc order, whose targeting fits the device is installed on its own.
// When none fits, abis holds the ABIs of all of them.
Result<BundleChoice> chooseStandalone(const TocVariant& variant, const DeviceSpec& device) {
    std::vector<std::string> abis;
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind != TocApkKind::Standalone) continue;
            if (fits(apk.targeting, device)) return {BundleChoice{{apk.path}, {}, {}}};
            addAbis(apk.targeting.abi, abis);
        }
    }
    // A second pass finds the reason: if any standalone APK fails on ABI, the native-code message
    // is given, even when others failed on something else.
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind == TocApkKind::Standalone && !abiFits(apk.targeting.abi, device.abis))
                return refused(nativeCodeMessage(abis, device));
        }
    }
    return refused("None of the bundle's standalone APKs fits the device.");
}

}  // namespace

Result<BundleChoice> chooseFromToc(const std::string& tocBytes, const std::vector<std::string>& entries,
                                   const DeviceSpec& device) {
    Result<Toc> toc = readToc(tocBytes);
    if (toc.failure) return refused("The bundle's table of contents (toc.pb) cannot be read: " + *toc.failure + ".");
    Result<const TocVariant*> variant = chooseVariant(toc.value, device);
    if (variant.failure) return refused(*variant.failure);

    // The device is not asked for its tier: the set's default is taken.
    DeviceSpec tiered = device;
    tiered.deviceTier = toc.value.defaultDeviceTier;
    const TocVariant& chosen = *variant.value;
    // A standalone APK holds the install-time asset packs itself.
    Result<BundleChoice> choice = holdsKind(chosen, TocApkKind::Split) ? chooseSplitsOf(toc.value, chosen, tiered)
                                                                       : chooseStandalone(chosen, tiered);
    if (choice.failure) return choice;
    // Each path in the choice is replaced in place by the matching bundle entry; a single empty or
    // missing path refuses the whole choice.
    for (auto& apk : choice.value.apks) {
        if (apk.empty()) return refused("The bundle's toc.pb lists an APK without a path.");
        std::string entry = entryNamed(entries, apk);
        if (entry.empty()) return refused("The bundle's toc.pb names " + apk + ", but the bundle does not hold it.");
        apk = entry;
    }
    return choice;
}
