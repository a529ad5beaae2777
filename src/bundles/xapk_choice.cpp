// .xapk bundles: manifest.json names each APK's split id and the OBB files.
#include <algorithm>
#include <cctype>
#include <string_view>

#include <nlohmann/json.hpp>

#include "choice.h"
#include "split_set.h"
#include "util/text.h"

namespace {

using Json = nlohmann::json;

// A .xapk manifest is a few levels deep and holds some thousands of values
// at most; the parser builds whatever the text describes, a value for each
// '[' of a long run of them.
constexpr size_t kDeepestManifest = 64;
constexpr size_t kMostManifestValues = 1 << 18;

// Why the text cannot be a manifest, told before it is parsed: nested too
// deeply, or holding too many values (at most two for each list or object
// opened, and one for each comma).
Failure shapeProblem(std::string_view text) {
    size_t depth = 0, values = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kDeepestManifest)
                return "is nested too deeply to be a bundle's table of contents (more than " +
                       std::to_string(kDeepestManifest) + " levels)";
            values += 2;
        } else if (c == ']' || c == '}') {
            depth -= depth > 0;
        } else if (c == ',') {
            ++values;
        }
        if (values > kMostManifestValues)
            return "holds too many values to be a bundle's table of contents (more than " +
                   std::to_string(kMostManifestValues) + ")";
    }
    return {};
}

// Stores write some fields as strings and others as numbers: take either.
std::string textOf(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) return "";
    if (found->is_string()) return found->get<std::string>();
    if (found->is_number_unsigned()) return std::to_string(found->get<uint64_t>());
    if (found->is_number_integer()) return std::to_string(found->get<int64_t>());
    return "";
}

// Android's rule for a package name: parts joined by dots, at least two,
// each a letter and then letters, digits or '_'.
bool isPackageName(const std::string& name) {
    size_t parts = 0, start = 0;
    while (start <= name.size()) {
        size_t end = std::min(name.find('.', start), name.size());
        std::string part = name.substr(start, end - start);
        bool word = part.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                    std::string::npos;
        if (part.empty() || !word || !std::isalpha(static_cast<unsigned char>(part[0]))) return false;
        ++parts;
        start = end + 1;
    }
    return parts >= 2;
}

// Where Android keeps an app's game data, and the only names it has there:
// Android/obb/<package>/main.<version>.<package>.obb, or patch.<version>....
bool isObbPath(const std::string& path, const std::string& package) {
    std::string folder = "Android/obb/" + package + "/";
    if (path.compare(0, folder.size(), folder) != 0) return false;
    std::string name = path.substr(folder.size());
    std::string end = "." + package + ".obb";
    size_t kind = name.rfind("main.", 0) == 0 ? 5 : name.rfind("patch.", 0) == 0 ? 6 : 0;
    if (kind == 0 || name.size() <= kind + end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    std::string version = name.substr(kind, name.size() - kind - end.size());
    return version.find_first_not_of("0123456789") == std::string::npos;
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
    // The package names the game data's folder: checked before it is used.
    std::string package = textOf(manifest, "package_name");
    if (!listedExpansions->empty() && !isPackageName(package))
        return {{}, "The bundle's manifest.json gives \"" + package + "\" as the app's package name, which is no "
                    "Android package name, so its game data has no place."};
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
        if (!isObbPath(installPath, package))
            return {{}, "The bundle's manifest.json would put " + file + " at " + installPath +
                            "; game data goes only into Android/obb/" + package + "/, as main.<version>." + package +
                            ".obb or patch.<version>." + package + ".obb."};
        expansions.value.push_back({entry, installPath});
    }
    return expansions;
}

}  // namespace

Result<BundleChoice> chooseFromXapk(const std::string& manifestJson, const std::vector<std::string>& entries,
                                    const DeviceSpec& device) {
    if (Failure problem = shapeProblem(manifestJson))
        return refused("The bundle's manifest.json " + *problem + ", so the bundle is refused.");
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
