// bundletool sets: toc.pb gives each APK's module, split id and targeting.
#include "choice.h"
#include "matchers.h"
#include "split_set.h"
#include "toc_reader.h"
#include "util/text.h"

namespace {

bool holdsKind(const TocVariant& variant, TocApkKind kind) {
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind == kind) return true;
        }
    }
    return false;
}

void addAbis(const Dimension<std::string>& abi, std::vector<std::string>& abis) {
    for (const auto& name : abi.value) addIfAbsent(abis, name);
}

std::string sdkMessage(const std::vector<const TocVariant*>& variants, const DeviceSpec& device) {
    if (device.sdk <= 0)
        return "The device did not report its Android version (ro.build.version.sdk), so no part of the bundle can "
               "be chosen for it.";
    int needed = 0;
    for (const auto* variant : variants) {
        for (int min : variant->targeting.sdk.value) {
            if (needed == 0 || min < needed) needed = min;
        }
    }
    if (needed <= device.sdk)
        return "No variant of the bundle is meant for the device's Android version (API level " +
               std::to_string(device.sdk) + ").";
    return "This app needs Android API level " + std::to_string(needed) + " or newer; the device runs API level " +
           std::to_string(device.sdk) + ".";
}

// The variant for the device's SDK level, then its ABI and density; split
// variants before standalone ones, and those without the SDK runtime first.
Result<const TocVariant*> chooseVariant(const Toc& toc, const DeviceSpec& device) {
    std::vector<const TocVariant*> usable, bySdk, byAbi;
    for (const auto& variant : toc.variants) {
        if (holdsKind(variant, TocApkKind::Split) || holdsKind(variant, TocApkKind::Standalone))
            usable.push_back(&variant);
    }
    if (usable.empty()) return {{}, "The bundle's toc.pb lists no APK that can be installed on a device."};
    for (const auto* variant : usable) {
        if (sdkFits(variant->targeting.sdk, device.sdk)) bySdk.push_back(variant);
    }
    if (bySdk.empty()) return {{}, sdkMessage(usable, device)};
    std::vector<std::string> abis;
    for (const auto* variant : bySdk) {
        if (abiFits(variant->targeting.abi, device.abis)) byAbi.push_back(variant);
        addAbis(variant->targeting.abi, abis);
    }
    if (byAbi.empty()) return {{}, nativeCodeMessage(abis, device)};
    Result<const TocVariant*> chosen;
    int bestScore = -1;
    for (const auto* variant : byAbi) {
        if (!densityFits(variant->targeting.density, device.density)) continue;
        int score = (holdsKind(*variant, TocApkKind::Split) ? 2 : 0) + (variant->requiresSdkRuntime ? 0 : 1);
        if (score > bestScore) {
            bestScore = score;
            chosen.value = variant;
        }
    }
    if (!chosen.value)
        return {{}, "No variant of the bundle fits the device's screen density (" + std::to_string(device.density) +
                        " dpi)."};
    return chosen;
}

std::vector<SplitApk> splitsOfVariant(const TocVariant& variant) {
    std::vector<SplitApk> splits;
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind != TocApkKind::Split) continue;
            SplitApk split;
            split.entry = apk.path;
            split.module = module.name;
            split.splitId = apk.splitId;
            split.master = apk.isMasterSplit;
            split.targeting = apk.targeting;
            splits.push_back(split);
        }
    }
    return splits;
}

Result<BundleChoice> chooseStandalone(const TocVariant& variant, const DeviceSpec& device) {
    std::vector<std::string> abis;
    for (const auto& module : variant.modules) {
        for (const auto& apk : module.apks) {
            if (apk.kind != TocApkKind::Standalone) continue;
            if (fits(apk.targeting, device)) return {BundleChoice{{apk.path}, {}, {}}};
            addAbis(apk.targeting.abi, abis);
        }
    }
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

    const TocVariant& chosen = *variant.value;
    Result<BundleChoice> choice = holdsKind(chosen, TocApkKind::Split) ? chooseSplits(splitsOfVariant(chosen), device)
                                                                       : chooseStandalone(chosen, device);
    for (auto& apk : choice.value.apks) {
        if (apk.empty()) return refused("The bundle's toc.pb lists an APK without a path.");
        std::string entry = entryNamed(entries, apk);
        if (entry.empty()) return refused("The bundle's toc.pb names " + apk + ", but the bundle does not hold it.");
        apk = entry;
    }
    return choice;
}
