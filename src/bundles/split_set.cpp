/*
 * Turns a list of split APKs into the set to install on one device. splitFromName reads a file or
 * id name into a SplitApk. For sets known only by names, chooseByNameTargeting fills each split's
 * alternatives from its siblings, sets aside splits it cannot judge, and passes the rest to
 * chooseSplits. chooseSplits refuses bundles whose names clash, groups APKs by module, and lets
 * chooseModule add each module's master and fitting config splits to one BundleChoice. Failures
 * travel as message strings, become a refused result, and stop the work at the first one.
 */
#include "split_set.h"

#include <algorithm>
#include <map>
#include <set>

#include "matchers.h"
#include "util/text.h"

namespace {

// With either separator treated alike, duplicate-file checks and entryNamed lookups ignore which
// one an archive used.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string moduleInWords(const SplitApk& split) {
    if (split.assetPack) return "the asset pack \"" + split.module + "\"";
    return split.module == "base" ? "the base module" : "the feature module \"" + split.module + "\"";
}

// One module's APKs, master first, added to the choice.
Failure chooseModule(const std::vector<const SplitApk*>& apks, const DeviceSpec& device, BundleChoice& choice) {
    const SplitApk* master = nullptr;
    for (const auto* apk : apks) {
        if (!apk->master) continue;
        // A second master for one module refuses the whole bundle rather than picking one.
        if (master) {
            return "The bundle holds two main APKs for " + moduleInWords(*apk) + " (" + master->entry + " and " +
                   apk->entry + "); it cannot tell which one belongs to the app.";
        }
        master = apk;
    }
    // apks is never empty here. Base always has its master by checkNames, and other modules are
    // listed only once an APK was added, so front() names the module.
    if (!master) {
        return "The bundle has configuration APKs for " + moduleInWords(*apks.front()) +
               " but not the module's own APK; it cannot be installed.";
    }
    // The master goes first so it leads the module's APKs in the install list.
    choice.apks.push_back(master->entry);

    std::vector<std::string> abis;  // every ABI the module has native code for
    bool hasAbiSplits = false, abiServed = false;
    for (const auto* apk : apks) {
        if (apk->master) continue;
        const Dimension<std::string>& abi = apk->targeting.abi;
        if (!abi.empty()) {
            hasAbiSplits = true;
            for (const auto& name : abi.value) addIfAbsent(abis, name);
            // A module is served when any of its ABI splits fits. If every ABI split leaves the
            // device out, the native code cannot run, so the bundle is refused after the loop
            // rather than installed without it.
            abiServed = abiServed || abiFits(abi, device.abis);
        }
        // Each non-master split is judged on every dimension at once; one that fails is just not
        // installed.
        if (fits(apk->targeting, device)) choice.apks.push_back(apk->entry);
    }
    if (hasAbiSplits && !abiServed) return nativeCodeMessage(abis, device);
    return {};
}

// Refuses anything but one base APK, two APKs under one split name, and
// one file given for two splits.
Failure checkNames(const std::vector<SplitApk>& splits) {
    std::vector<const SplitApk*> bases;
    for (const auto& split : splits) {
        // An asset pack may also be called base, so only a master of a non-asset module counts as
        // the app.
        if (split.module == "base" && split.master && !split.assetPack) bases.push_back(&split);
    }
    if (bases.empty()) return "The bundle holds no base APK, so there is no app to install.";
    if (bases.size() > 1)
        return "The bundle holds two base APKs (" + bases[0]->entry + " and " + bases[1]->entry +
               "); it cannot tell which one is the app.";
    std::map<std::string, const SplitApk*> byName;
    for (const auto& split : splits) {
        // Split ids must be unique across all modules and asset packs. emplace reports whether the
        // id was new, and the message names the APK that held it first.
        auto [named, fresh] = byName.emplace(split.splitId, &split);
        if (!fresh)
            return "The bundle holds two APKs for the split \"" + split.splitId + "\" (" + named->second->entry +
                   " and " + split.entry + "); it cannot tell which one belongs to the app.";
    }
    std::map<std::string, const SplitApk*> byEntry;
    for (const auto& split : splits) {
        // Entries are keyed after slashed, so "a\b.apk" and "a/b.apk" count as one file; case
        // still matters.
        auto [named, fresh] = byEntry.emplace(slashed(split.entry), &split);
        if (!fresh)
            return "The bundle gives " + split.entry + " as the file of two splits (\"" + named->second->splitId +
                   "\" and \"" + split.splitId + "\"); it cannot tell which one it is.";
    }
    return {};
}

// Each split of the group gets the values of the others as its alternatives.
template <typename T>
void addSiblings(const std::vector<SplitApk*>& group, Dimension<T> Targeting::*dimension) {
    // values gathers every value of the group in first-seen order, so the alternatives come out in
    // a stable order.
    std::vector<T> values;  // the group's, each once, in order
    std::set<T> seen;
    for (const SplitApk* split : group) {
        for (const T& value : (split->targeting.*dimension).value) {
            if (seen.insert(value).second) values.push_back(value);
        }
    }
    for (SplitApk* split : group) {
        Dimension<T>& own = split->targeting.*dimension;
        // known starts with the split's own value and existing alternatives, so neither is
        // repeated. Example: for config.de and config.fr of one module, de gets alternatives {fr}
        // and fr gets {de}. A split without a value, such as other_tcf, gets every sibling's value
        // and so acts as the fallback.
        std::set<T> known(own.value.begin(), own.value.end());
        known.insert(own.alternatives.begin(), own.alternatives.end());
        for (const T& value : values) {
            if (known.insert(value).second) own.alternatives.push_back(value);
        }
    }
}

std::string tooManyApks(size_t count, const char* which) {
    // which is the verb, "has" or "lists", matching where the count was taken.
    return "The bundle " + std::string(which) + " " + std::to_string(count) +
           " APKs, more than any app is made of (" + std::to_string(kMostSplits) + " at most), so it is refused.";
}

}  // namespace

SplitApk splitFromName(const std::string& entry, const std::string& splitName) {
    // Case is ignored by lowering once, and the split id keeps the lowered name.
    std::string name = lowerCase(splitName);
    SplitApk split;
    split.entry = entry;
    split.splitId = name == "base" ? "" : name;
    std::string qualifier;
    // "config." has 7 characters and ".config." has 8. So "camera.config.xxhdpi" gives module
    // camera with qualifier xxhdpi, and "config.de" gives a base config split with qualifier de.
    // The prefix test comes first, so a name starting with "config." always belongs to base.
    size_t config = name.find(".config.");
    if (split.splitId.empty()) {
        split.module = "base";
        split.master = true;
    } else if (name.compare(0, 7, "config.") == 0) {
        split.module = "base";
        qualifier = name.substr(7);
    } else if (config != std::string::npos) {
        split.module = name.substr(0, config);
        qualifier = name.substr(config + 8);
    } else {
        split.module = name;
        split.master = true;
    }
    // Masters keep Qualifier::None and empty targeting, so they never join a sibling group.
    if (!split.master) {
        QualifierTargeting read = targetingOfQualifier(qualifier);
        split.qualifier = read.kind;
        split.targeting = read.targeting;
    }
    return split;
}

Result<BundleChoice> chooseSplits(const std::vector<SplitApk>& splits, const DeviceSpec& device) {
    if (Failure failure = checkNames(splits)) return refused(*failure);

    using Module = std::pair<std::string, bool>;  // name, asset pack
    // base is listed up front so it is chosen first even when its APKs come later in splits.
    std::vector<Module> modules{{"base", false}};
    std::map<Module, std::vector<const SplitApk*>> apksOf;
    for (const auto& split : splits) {
        // Keys pair the name with the asset-pack flag, so an asset pack and a feature module of
        // the same name are chosen separately.
        Module module{split.module, split.assetPack};
        std::vector<const SplitApk*>& apks = apksOf[module];
        // New modules join in order of first appearance; base is skipped because it is already
        // first.
        if (apks.empty() && module != modules.front()) modules.push_back(module);
        apks.push_back(&split);
    }
    Result<BundleChoice> choice;
    for (const auto& module : modules) {
        // The first module that fails refuses everything, and the picks of earlier modules go with
        // it.
        if (Failure failure = chooseModule(apksOf[module], device, choice.value)) return refused(*failure);
    }
    // This limit counts the APKs chosen for this device, so it is checked only after choosing.
    if (choice.value.apks.size() > kMostSplits) return refused(tooManyApks(choice.value.apks.size(), "has"));
    return choice;
}

Result<BundleChoice> chooseByNameTargeting(std::vector<SplitApk> splits, const DeviceSpec& device) {
    // Each split gets its siblings as alternatives: work and memory that grow
    // with the square of their number.
    if (splits.size() > kMostSplits) return refused(tooManyApks(splits.size(), "lists"));
    // Groups are per module and per qualifier kind, so config.de of base and camera.config.de
    // never become each other's alternatives; masters stay out.
    std::map<std::pair<std::string, Qualifier>, std::vector<SplitApk*>> groups;
    for (SplitApk& split : splits) {
        if (!split.master) groups[{split.module, split.qualifier}].push_back(&split);
    }
    std::vector<std::string> unknown;
    std::vector<bool> dropped(splits.size());
    for (auto& [key, group] : groups) {
        // Every dimension is filled, but only the group's own dimension has values, so the others
        // add nothing.
        addSiblings(group, &Targeting::abi);
        addSiblings(group, &Targeting::density);
        addSiblings(group, &Targeting::language);
        addSiblings(group, &Targeting::textureFormat);
        addSiblings(group, &Targeting::deviceTier);
        bool notAsked = key.second == Qualifier::DeviceTier || key.second == Qualifier::Unknown;
        // A lone split the device is not asked about gets empty targeting, and empty dimensions
        // always fit, so it is installed. Several tier splits keep their values and are matched
        // exactly against device.deviceTier.
        if (notAsked && group.size() == 1) {
            group.front()->targeting = {};
        } else if (key.second == Qualifier::Unknown) {
            for (SplitApk* split : group) {
                unknown.push_back(split->entry);
                // splits is this function's own copy and is never resized, so the pointer
                // difference is the split's index.
                dropped[split - splits.data()] = true;
            }
        }
    }
    std::vector<SplitApk> kept;
    // kept preserves the given order, which chooseSplits uses for module order.
    for (size_t i = 0; i < splits.size(); ++i) {
        if (!dropped[i]) kept.push_back(splits[i]);
    }
    Result<BundleChoice> choice = chooseSplits(kept, device);
    // Left-out names are added only to a successful choice; a refusal carries its own reason.
    if (!choice.failure && !unknown.empty())
        choice.value.leftOut.push_back(joined(unknown, ", ") + " (nothing tells which of them the device needs)");
    return choice;
}

std::string nativeCodeMessage(const std::vector<std::string>& appAbis, const DeviceSpec& device) {
    return "This app has native code for " + joined(appAbis, ", ") + " only; " +
           (device.abis.empty() ? std::string("the device did not report which ABIs it supports.")
                                : "the device supports " + joined(device.abis, ", ") + ".");
}

bool isApkName(const std::string& entry) {
    // Only the last four characters are lowered, so "APP.APK" counts.
    return entry.size() >= 4 && lowerCase(entry.substr(entry.size() - 4)) == ".apk";
}

std::string entryNamed(const std::vector<std::string>& entries, const std::string& path) {
    std::string wanted = slashed(path);
    for (const auto& entry : entries) {
        // The first match is returned in the archive's own spelling, so it can be opened as
        // listed.
        if (slashed(entry) == wanted) return entry;
    }
    return "";
}

// An empty choice, with the reason as its failure.
Result<BundleChoice> refused(const std::string& reason) { return {{}, reason}; }
