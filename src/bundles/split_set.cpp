#include "split_set.h"

#include <algorithm>
#include <map>

#include "matchers.h"
#include "util/text.h"

namespace {

std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string moduleInWords(const SplitApk& split) {
    return split.module == "base" ? "the base module" : "the feature module \"" + split.module + "\"";
}

// Every ABI that the module's ABI splits name, in their order.
std::vector<std::string> abisOf(const std::vector<const SplitApk*>& abiSplits) {
    std::vector<std::string> abis;
    for (const auto* split : abiSplits) {
        for (const auto& abi : split->targeting.abi.value) addIfAbsent(abis, abi);
    }
    return abis;
}

// One module's APKs, master first, added to the choice.
Failure chooseModule(const std::vector<const SplitApk*>& apks, const DeviceSpec& device, BundleChoice& choice) {
    std::vector<std::string>& chosen = choice.apks;
    const SplitApk* master = nullptr;
    std::vector<const SplitApk*> abiSplits, densitySplits, languageSplits;
    for (const auto* apk : apks) {
        const Targeting& t = apk->targeting;
        if (apk->master && master) {
            return "The bundle holds two main APKs for " + moduleInWords(*apk) + " (" + master->entry + " and " +
                   apk->entry + "); it cannot tell which one belongs to the app.";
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
        return "The bundle has configuration APKs for " + moduleInWords(*apks.front()) +
               " but not the module's own APK; it cannot be installed.";
    }
    chosen.push_back(master->entry);

    if (!abiSplits.empty()) {
        std::vector<Dimension<std::string>> abis;
        for (const auto* split : abiSplits) abis.push_back(split->targeting.abi);
        std::optional<size_t> picked = pickAbiSplit(abis, device.abis);
        if (!picked) return nativeCodeMessage(abisOf(abiSplits), device);
        chosen.push_back(abiSplits[*picked]->entry);
    }

    std::vector<Dimension<int>> densities;
    for (const auto* split : densitySplits) densities.push_back(split->targeting.density);
    for (size_t i : pickDensitySplits(densities, device.density)) chosen.push_back(densitySplits[i]->entry);

    std::vector<Dimension<std::string>> languages;
    for (const auto* split : languageSplits) languages.push_back(split->targeting.language);
    for (size_t i : pickLanguageSplits(languages, device.languages)) chosen.push_back(languageSplits[i]->entry);
    return {};
}

// Refuses anything but one base APK, two APKs under one split name, and
// one file given for two splits.
Failure checkNames(const std::vector<SplitApk>& splits) {
    std::vector<const SplitApk*> bases;
    for (const auto& split : splits) {
        if (split.module == "base" && split.master) bases.push_back(&split);
    }
    if (bases.empty()) return "The bundle holds no base APK, so there is no app to install.";
    if (bases.size() > 1)
        return "The bundle holds two base APKs (" + bases[0]->entry + " and " + bases[1]->entry +
               "); it cannot tell which one is the app.";
    std::map<std::string, const SplitApk*> byName;
    for (const auto& split : splits) {
        auto [named, fresh] = byName.emplace(split.splitId, &split);
        if (!fresh)
            return "The bundle holds two APKs for the split \"" + split.splitId + "\" (" + named->second->entry +
                   " and " + split.entry + "); it cannot tell which one belongs to the app.";
    }
    std::map<std::string, const SplitApk*> byEntry;
    for (const auto& split : splits) {
        auto [named, fresh] = byEntry.emplace(slashed(split.entry), &split);
        if (!fresh)
            return "The bundle gives " + split.entry + " as the file of two splits (\"" + named->second->splitId +
                   "\" and \"" + split.splitId + "\"); it cannot tell which one it is.";
    }
    return {};
}

}  // namespace

SplitApk splitFromName(const std::string& entry, const std::string& splitName) {
    SplitApk split;
    split.entry = entry;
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
    if (!split.master) split.targeting = targetingOfQualifier(qualifier);
    return split;
}

Result<BundleChoice> chooseSplits(const std::vector<SplitApk>& splits, const DeviceSpec& device) {
    if (Failure failure = checkNames(splits)) return refused(*failure);

    std::vector<std::string> modules{"base"};
    for (const auto& split : splits) addIfAbsent(modules, split.module);
    Result<BundleChoice> choice;
    for (const auto& module : modules) {
        std::vector<const SplitApk*> apks;
        for (const auto& split : splits) {
            if (split.module == module) apks.push_back(&split);
        }
        if (Failure failure = chooseModule(apks, device, choice.value)) return refused(*failure);
    }
    return choice;
}

std::string nativeCodeMessage(const std::vector<std::string>& appAbis, const DeviceSpec& device) {
    return "This app has native code for " + joined(appAbis, ", ") + " only; " +
           (device.abis.empty() ? std::string("the device did not report which ABIs it supports.")
                                : "the device supports " + joined(device.abis, ", ") + ".");
}

bool isApkName(const std::string& entry) {
    return entry.size() >= 4 && lowerCase(entry.substr(entry.size() - 4)) == ".apk";
}

std::string entryNamed(const std::vector<std::string>& entries, const std::string& path) {
    std::string wanted = slashed(path);
    for (const auto& entry : entries) {
        if (slashed(entry) == wanted) return entry;
    }
    return "";
}

Result<BundleChoice> refused(const std::string& reason) { return {{}, reason}; }
