// Which APKs of a split-APK bundle (.apks, .apkm, .xapk) go onto a device:
// those that bundletool's install-apks would choose. A bundle that cannot be
// installed as it is gets a reason in plain words, and nothing is chosen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device_props.h"
#include "util/result.h"

struct Expansion {  // an .xapk's OBB file
    std::string entry;        // entry path in the archive
    std::string installPath;  // relative to the device's shared storage
};

struct BundleChoice {
    std::vector<std::string> apks;  // entry paths in the archive, base APK first
    std::vector<Expansion> expansions;
    // What is not installed, one item each with the reason:
    // "camera (an on-demand module)".
    std::vector<std::string> leftOut;
};

// Reads one entry of the archive.
using EntryReader = std::function<Result<std::string>(const std::string& entry)>;
// Tells the kind of bundle by its root entries (toc.pb, manifest.json, else
// split file names) and chooses accordingly; reads only toc.pb or manifest.json.
// What macOS adds to an archive (__MACOSX/, ._ files) and folders are passed over.
Result<BundleChoice> chooseApks(const std::vector<std::string>& entries, const EntryReader& readEntry,
                                const DeviceSpec& device);
// SAI .apks and .apkm: by the device's split file names (base.apk, split_config.de.apk, split_camera.apk, ...),
// without regard to case.
Result<BundleChoice> chooseByNames(const std::vector<std::string>& entries, const DeviceSpec& device);

// bundletool sets: targeting from toc.pb (the bytes of the root entry). In toc_choice.cpp.
Result<BundleChoice> chooseFromToc(const std::string& tocBytes, const std::vector<std::string>& entries,
                                   const DeviceSpec& device);
// .xapk: by the split ids of manifest.json. In xapk_choice.cpp.
Result<BundleChoice> chooseFromXapk(const std::string& manifestJson, const std::vector<std::string>& entries,
                                    const DeviceSpec& device);
