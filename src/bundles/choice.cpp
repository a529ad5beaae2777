/*
 * Routes a bundle to the chooser for its kind. chooseApks first drops folder entries and archiver
 * extras through isPassedOver, then looks for toc.pb and then manifest.json, reads the first it
 * finds through the caller's EntryReader, and hands its bytes to chooseFromToc or chooseFromXapk;
 * with neither, chooseByNames works from the APK file names alone.
 */
#include "choice.h"

#include <algorithm>

#include "split_set.h"
#include "util/text.h"

namespace {

// What macOS's archiver adds beside each file (__MACOSX/, ._NAME), and folders.
bool isPassedOver(std::string entry) {
    std::replace(entry.begin(), entry.end(), '\\', '/');
    // A name ending in '/' is a folder entry, as is an empty name.
    if (entry.empty() || entry.back() == '/') return true;
    // Prefixing "/" lets a __MACOSX folder at the archive's root match, as well as one nested
    // deeper.
    return fileNameOf(entry, "/").rfind("._", 0) == 0 || ("/" + entry).find("/__MACOSX/") != std::string::npos;
}

}  // namespace

Result<BundleChoice> chooseByNames(const std::vector<std::string>& entries, const DeviceSpec& device) {
    std::vector<SplitApk> splits;
    for (const auto& entry : entries) {
        std::string name = lowerCase(fileNameOf(entry, "/\\"));
        if (!isApkName(name)) continue;
        if (name == "base.apk") {
            splits.push_back(splitFromName(entry, ""));
        } else if (name.compare(0, 6, "split_") == 0 && name.size() > 10) {
            splits.push_back(splitFromName(entry, name.substr(6, name.size() - 10)));
        } else {
            // One unknown APK refuses the whole bundle instead of being skipped.
            return refused("The bundle holds " + entry +
                           ", which is neither base.apk nor a split_<name>.apk, so it cannot tell where it belongs.");
        }
    }
    return chooseByNameTargeting(splits, device);
}

Result<BundleChoice> chooseApks(const std::vector<std::string>& listed, const EntryReader& readEntry,
                                const DeviceSpec& device) {
    std::vector<std::string> entries;
    for (const auto& entry : listed) {
        if (!isPassedOver(entry)) entries.push_back(entry);
    }
    // toc.pb is tried before manifest.json, and only the first present is read; the loop returns
    // on it.
    for (std::string name : {"toc.pb", "manifest.json"}) {
        std::string entry = entryNamed(entries, name);
        if (entry.empty()) continue;
        Result<std::string> bytes = readEntry(entry);
        // A failed read refuses the bundle and does not fall back to choosing by names.
        if (bytes.failure) return refused(*bytes.failure);
        return name == "toc.pb" ? chooseFromToc(bytes.value, entries, device)
                                : chooseFromXapk(bytes.value, entries, device);
    }
    return chooseByNames(entries, device);
}
