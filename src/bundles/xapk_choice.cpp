// .xapk bundles: manifest.json names each APK's split id and the OBB files.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "choice.h"
#include "split_set.h"
#include "util/text.h"

namespace {

using Json = nlohmann::json;

// Stores write some fields as strings and others as numbers: take either.
std::string textOf(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return "";
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_unsigned()) return std::to_string(found->get<uint64_t>());
    if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
    return "";
}

// A path below the shared storage: relative, without a drive, no "..".
bool staysInSharedStorage(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// The split name that an APK's file name gives: "config.de.apk" and
// "split_config.de.apk" are config.de; the package's own name is the base.
std::string splitNameOfFile(const std::string& file, const std::string& package) {
    std::string name = lowerCase(fileNameOf(file, "/\\"));
    if (isApkName(name)) name.erase(name.size() - 4);
    if (name.rfind("split_", 0) == 0) name.erase(0, 6);
    return name == lowerCase(package) ? "base" : name;
}

bool isConfigName(const std::string& name) {
    return name.rfind("config.", 0) == 0 || name.find(".config.") != std::string::npos;
}

// The APKs by split_apks; without it, the bundle's only APK is the app. An
// entry without an id is placed by its file name; if no entry is the base,
// the one id-less APK named as no split is.
Result<std::vector<SplitApk>> manifestSplits(const Json& manifest, const std::vector<std::string>& entries) {
    Result<std::vector<SplitApk>> splits;
    auto listedSplits = manifest.find("split_apks");
    if (listedSplits == manifest.end() || listedSplits->is_null()) {
        std::vector<std::string> apks;
        for (const auto& entry : entries) {
            if (isApkName(entry)) apks.push_back(entry);
        }
        if (apks.size() > 1)
            return {{}, "The bundle's manifest.json lists no split_apks, and the bundle holds several APKs (" +
                            joined(apks, ", ") + "); it cannot tell which one is the app."};
        if (!apks.empty()) splits.value.push_back(splitFromName(apks.front(), ""));
        return splits;
    }
    if (!listedSplits->is_array()) return {{}, "The bundle's manifest.json has a split_apks that is not a list."};
    std::vector<size_t> unnamedMains;  // id-less APKs named as no split
    for (const auto& item : *listedSplits) {
        if (!item.is_object())
            return {{}, "The bundle's manifest.json has an entry in split_apks that is not an object."};
        std::string file = textOf(item, "file");
        std::string id = textOf(item, "id");
        if (file.empty()) return {{}, "The bundle's manifest.json lists a split APK without a file name."};
        std::string entry = entryNamed(entries, file);
        if (entry.empty())
            return {{}, "The bundle's manifest.json names " + file + ", but the bundle does not hold it."};
        if (id.empty()) {
            id = splitNameOfFile(file, textOf(manifest, "package_name"));
            bool splitFileName = lowerCase(fileNameOf(file, "/\\")).rfind("split_", 0) == 0;
            if (!isConfigName(id) && !splitFileName) unnamedMains.push_back(splits.value.size());
        }
        splits.value.push_back(splitFromName(entry, id));
    }
    bool hasBase = std::any_of(splits.value.begin(), splits.value.end(),
                               [](const SplitApk& split) { return split.splitId.empty(); });
    if (!hasBase && unnamedMains.size() == 1) {
        SplitApk& main = splits.value[unnamedMains.front()];
        main = splitFromName(main.entry, "base");
    }
    return splits;
}

Result<std::vector<Expansion>> manifestExpansions(const Json& manifest, const std::vector<std::string>& entries) {
    Result<std::vector<Expansion>> expansions;
    auto listedExpansions = manifest.find("expansions");
    if (listedExpansions == manifest.end() || listedExpansions->is_null()) return expansions;
    if (!listedExpansions->is_array())
        return {{}, "The bundle's manifest.json has an expansions that is not a list."};
    for (const auto& item : *listedExpansions) {
        if (!item.is_object())
            return {{}, "The bundle's manifest.json has an entry in expansions that is not an object."};
        std::string file = textOf(item, "file");
        std::string installPath = textOf(item, "install_path");
        if (installPath.empty()) installPath = file;
        if (file.empty()) return {{}, "The bundle's manifest.json lists an expansion file without a file name."};
        std::string entry = entryNamed(entries, file);
        if (entry.empty())
            return {{}, "The bundle's manifest.json names " + file + ", but the bundle does not hold it."};
        if (!staysInSharedStorage(installPath))
            return {{}, "The bundle's manifest.json would put " + file + " at " + installPath +
                            ", which lies outside the device's shared storage."};
        expansions.value.push_back({entry, installPath});
    }
    return expansions;
}

}  // namespace

Result<BundleChoice> chooseFromXapk(const std::string& manifestJson, const std::vector<std::string>& entries,
                                    const DeviceSpec& device) {
    Json manifest = Json::parse(manifestJson, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return refused("The bundle's manifest.json is not valid JSON, so the bundle cannot be read.");
    Result<std::vector<SplitApk>> splits = manifestSplits(manifest, entries);
    if (splits.failure) return refused(*splits.failure);
    Result<BundleChoice> choice = chooseByNameTargeting(splits.value, device);
    if (choice.failure) return choice;
    Result<std::vector<Expansion>> expansions = manifestExpansions(manifest, entries);
    if (expansions.failure) return refused(*expansions.failure);
    choice.value.expansions = expansions.value;
    return choice;
}
