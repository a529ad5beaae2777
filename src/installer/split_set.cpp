/*
 * Picks which APKs of a split bundle to install on a given device. splitFromName turns each
 * entry's split name into module, master flag and targeting. chooseSplits first rejects duplicate
 * bases, split ids and entry files, then groups splits by module, base first. For each module it
 * adds the master APK, one ABI split, and the density and language splits the matchers pick. Any
 * module that cannot be served refuses the whole bundle, with the error in an otherwise empty
 * BundleChoice.
 */
#include "split_set.h"

#include <algorithm>
#include <map>

#include "bundle_matchers.h"

namespace {

// Lets entries written with backslashes compare equal to ones written with slashes.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string describe(const SplitApk& split) {
    return split.module == "base" ? "the base module" : "the feature module \"" + split.module + "\"";
}

// Every ABI that the module's ABI splits name, in their order.
std::vector<std::string> abisOf(const std::vector<const SplitApk*>& abiSplits) {
    std::vector<std::string> abis;
    for (const auto* split : abiSplits) {
        for (const auto& abi : split->targeting.abi.value) {
            // Duplicates are dropped, keeping first appearance: splits for x86,arm64 and arm64
            // give x86, arm64.
            if (std::find(abis.begin(), abis.end(), abi) == abis.end()) abis.push_back(abi);
        }
    }
    return abis;
}

// One module's APKs, master first; false with error set when it cannot be served.
bool chooseModule(const std::vector<const SplitApk*>& apks, const DeviceSpec& device, BundleChoice& choice,
                  std::string& error) {
    std::vector<std::string>& chosen = choice.apks;
    const SplitApk* master = nullptr;
    std::vector<const SplitApk*> abiSplits, densitySplits, languageSplits;
    for (const auto* apk : apks) {
        const Targeting& t = apk->targeting;
        // Each APK goes to the first bucket that fits: master, then ABI, density, language; one
        // targeting both ABI and density counts as an ABI split only.
        if (apk->master && master) {
            error = "The bundle holds two main APKs for " + describe(*apk) + " (" + master->entry + " and " +
                    apk->entry + "); it cannot tell which one belongs to the app.";
            return false;
        } else if (apk->master) {
            master = apk;
        } else if (!t.abi.empty()) {
            abiSplits.push_back(apk);
        } else if (!t.density.empty()) {
            densitySplits.push_back(apk);
        } else if (!t.language.empty()) {
            languageSplits.push_back(apk);
        } else {
            // Another dimension (texture format, device tier): nothing here
            // can tell which one the device wants.
            choice.leftOut.push_back(apk->entry);
        }
    }
    if (!master) {
        // apks is never empty here: each module comes from at least one split, and checkNames
        // ensures a base master.
        error = "The bundle has configuration APKs for " + describe(*apks.front()) +
                " but not the module's own APK; it cannot be installed.";
        return false;
    }
    chosen.push_back(master->entry);

    if (!abiSplits.empty()) {
        std::vector<Dimension<std::string>> abis;
        for (const auto* split : abiSplits) abis.push_back(split->targeting.abi);
        // pickAbiSplit answers an index into abis, or a negative value when none suits the
        // device's ABIs; only one ABI split is ever chosen.
        int picked = pickAbiSplit(abis, device.abis);
        if (picked < 0) {
            error = nativeCodeMessage(abisOf(abiSplits), device);
            return false;
        }
        chosen.push_back(abiSplits[static_cast<size_t>(picked)]->entry);
    }

    std::vector<Dimension<int>> densities;
    for (const auto* split : densitySplits) densities.push_back(split->targeting.density);
    // Density and language matchers may pick several splits or none.
    for (size_t i : pickDensitySplits(densities, device.density)) chosen.push_back(densitySplits[i]->entry);

    std::vector<Dimension<std::string>> languages;
    for (const auto* split : languageSplits) languages.push_back(split->targeting.language);
    for (size_t i : pickLanguageSplits(languages, device.languages)) chosen.push_back(languageSplits[i]->entry);
    return true;
}

// Refuses anything but one base APK, two APKs under one split name, and
// one file given for two splits.
std::string checkNames(const std::vector<SplitApk>& splits) {
    std::vector<const SplitApk*> bases;
    for (const auto& split : splits) {
        // Configuration splits of base are not masters, so only the base module's own APK counts
        // here.
        if (split.module == "base" && split.master) bases.push_back(&split);
    }
    if (bases.empty()) return "The bundle holds no base APK, so there is no app to install.";
    if (bases.size() > 1)
        return "The bundle holds two base APKs (" + bases[0]->entry + " and " + bases[1]->entry +
               "); it cannot tell which one is the app.";
    std::map<std::string, const SplitApk*> byName;
    for (const auto& split : splits) {
        // Split ids must be unique; base's id is empty, and only one base passes the check above.
        auto [named, fresh] = byName.emplace(split.splitId, &split);
        if (!fresh)
            return "The bundle holds two APKs for the split \"" + split.splitId + "\" (" + named->second->entry +
                   " and " + split.entry + "); it cannot tell which one belongs to the app.";
    }
    std::map<std::string, const SplitApk*> byEntry;
    for (const auto& split : splits) {
        // a\b.apk and a/b.apk name the same file here.
        auto [named, fresh] = byEntry.emplace(slashed(split.entry), &split);
        if (!fresh)
            return "The bundle gives " + split.entry + " as the file of two splits (\"" + named->second->splitId +
                   "\" and \"" + split.splitId + "\"); it cannot tell which one it is.";
    }
    return "";
}

}  // namespace

SplitApk splitFromName(const std::string& entry, const std::string& splitName) {
    SplitApk split;
    split.entry = entry;
    // Examples: base gives module base, master; config.xxhdpi gives module base, qualifier xxhdpi;
    // feature.config.en gives module feature, qualifier en; feature gives module feature, master.
    split.splitId = splitName == "base" ? "" : splitName;
    std::string qualifier;
    size_t config = splitName.find(".config.");
    if (split.splitId.empty()) {
        split.module = "base";
        split.master = true;
    } else if (splitName.compare(0, 7, "config.") == 0) {
        split.module = "base";
        qualifier = splitName.substr(7);
    } else if (config != std::string::npos) {
        split.module = splitName.substr(0, config);
        qualifier = splitName.substr(config + 8);
    } else {
        split.module = splitName;
        split.master = true;
    }
    // Masters keep default targeting; only configuration splits are parsed.
    if (!split.master) split.targeting = targetingOfQualifier(qualifier);
    return split;
}

BundleChoice chooseSplits(const std::vector<SplitApk>& splits, const DeviceSpec& device) {
    std::string error = checkNames(splits);
    if (!error.empty()) return refused(error);

    // Base is first so its APKs lead the choice; other modules follow in order of first
    // appearance.
    std::vector<std::string> modules{"base"};
    for (const auto& split : splits) {
        if (std::find(modules.begin(), modules.end(), split.module) == modules.end()) modules.push_back(split.module);
    }
    BundleChoice choice;
    for (const auto& module : modules) {
        std::vector<const SplitApk*> apks;
        for (const auto& split : splits) {
            if (split.module == module) apks.push_back(&split);
        }
        // The partial choice is dropped and only the error is returned.
        if (!chooseModule(apks, device, choice, error)) return refused(error);
    }
    return choice;
}

std::string nativeCodeMessage(const std::vector<std::string>& appAbis, const DeviceSpec& device) {
    return "This app has native code for " + listed(appAbis) + " only; " +
           (device.abis.empty() ? std::string("the device did not report which ABIs it supports.")
                                : "the device supports " + listed(device.abis) + ".");
}

bool isApkName(const std::string& entry) {
    if (entry.size() < 4) return false;
    std::string tail = entry.substr(entry.size() - 4);
    // Only ASCII letters are lower-cased, so X.APK counts as an APK name.
    for (char& c : tail) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return tail == ".apk";
}

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    // Joins with comma and space; no items give an empty string.
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string entryNamed(const std::vector<std::string>& entries, const std::string& path) {
    std::string wanted = slashed(path);
    for (const auto& entry : entries) {
        // Returns the entry as the bundle spells it, or an empty string when none matches.
        if (slashed(entry) == wanted) return entry;
    }
    return "";
}

BundleChoice refused(const std::string& error) {
    BundleChoice choice;
    choice.error = error;
    return choice;
}
