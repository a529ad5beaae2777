#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bundle_device.h"

// Which APKs of a split-APK bundle (.apks, .apkm, .xapk) go onto a device.
// Every module of the bundle is installed: its master split, the ABI split of
// the device's first ABI that has one, the density split nearest the device,
// the splits of the device's languages.

struct Expansion {  // an .xapk's OBB file
    std::string entry;        // entry path in the archive
    std::string installPath;  // relative to the device's shared storage
};

struct BundleChoice {
    std::vector<std::string> apks;  // entry paths in the archive, base APK first
    std::vector<Expansion> expansions;
    std::string error;  // not empty: install nothing; says why in plain words
    // Config APKs for something the device was not asked about (texture
    // formats, device tiers): left out, and the user is told.
    std::vector<std::string> leftOut;
};

// bundletool sets: targeting from toc.pb (the bytes of the root entry).
BundleChoice chooseFromToc(const std::string& tocBytes, const std::vector<std::string>& entries, const DeviceSpec& device);
// SAI .apks and .apkm: by the device's split file names (base.apk, split_config.de.apk, split_camera.apk, ...).
BundleChoice chooseByNames(const std::vector<std::string>& entries, const DeviceSpec& device);
// .xapk: by the split ids of manifest.json.
BundleChoice chooseFromXapk(const std::string& manifestJson, const std::vector<std::string>& entries,
                            const DeviceSpec& device);

// Reads one entry of the archive into bytes; false when it cannot.
using EntryReader = std::function<bool(const std::string& entry, std::string& bytes)>;
// Tells the kind of bundle by its root entries (toc.pb, manifest.json, else
// split file names) and chooses accordingly; reads only toc.pb or manifest.json.
BundleChoice chooseApks(const std::vector<std::string>& entries, const EntryReader& readEntry, const DeviceSpec& device);
