/*
 * Gathers the facts a refusal's explanation needs by running 7-Zip on the APK and asking the
 * device. installFacts uses the short failure code to choose what to read: the manifest, the APK's
 * and the phone's ABIs, or the APK's size. Any other code reads nothing. manifestOf also serves
 * appName and callers elsewhere.
 */
#include "apk_facts.h"

#include "device_description.h"
#include "platform/platform.h"
#include "tools/archive.h"

namespace {

// A real manifest is tens of KiB; what is larger is no manifest to read.
constexpr size_t kManifestLimit = 4 << 20;
// Native code sits under lib/<abi>/; enough names to see every ABI.
constexpr size_t kMaxLibraryEntries = 4096;

// The ABIs of the APK's native libraries, from 7-Zip's technical listing.
std::vector<std::string> nativeAbisOf(Runner& tools, const std::string& apk) {
    std::vector<std::string> libraries;
    EntryListing listing([&](const ArchiveEntry& entry) {
        // Only file entries whose path starts with "lib" are kept, and at most kMaxLibraryEntries
        // of them, so a huge archive cannot grow the list without bound.
        bool library = !entry.folder && entry.path.rfind("lib", 0) == 0;
        if (library && libraries.size() < kMaxLibraryEntries) libraries.push_back(entry.path);
    });
    ToolCall list = entryListCommand(apk);
    list.errors = Errors::Dropped;
    eachLine(tools, list, [&](const std::string& line) { listing.add(line); });
    listing.end();
    return nativeAbis(libraries);
}

std::vector<std::string> deviceAbis(DeviceRun& run) {
    Result<DeviceSpec> device = askDevice(run);
    // A device that cannot be asked gives an empty list rather than a failure.
    return device.failure ? std::vector<std::string>{} : device.value.abis;
}

bool isOneOf(std::string_view code, std::initializer_list<std::string_view> codes) {
    for (std::string_view one : codes) {
        if (code == one) return true;
    }
    return false;
}

}  // namespace

std::optional<ApkManifest> manifestOf(Runner& tools, const std::string& apk) {
    Output bytes = output(tools, entryContentCommand(apk, "AndroidManifest.xml"), kManifestLimit);
    ApkManifest manifest;
    // A nonzero status, output cut at kManifestLimit, or a parse that reports failure (a truthy
    // return) all give nothing.
    if (bytes.status != 0 || bytes.cut || readApkManifest(bytes.bytes, manifest)) return std::nullopt;
    return manifest;
}

std::string appName(const ApkManifest& manifest) {
    // A version name starting with '@' is a resource reference, not text. For example, "@string/v"
    // with code 21 gives "com.example (version code 21)".
    bool named = !manifest.versionName.empty() && manifest.versionName[0] != '@';
    return manifest.packageName + (named ? " " + manifest.versionName
                                         : " (version code " + std::to_string(manifest.versionCode) + ")");
}

InstallFacts installFacts(DeviceRun& run, const std::string& apk, const InstallFailure& failure) {
    InstallFacts facts;
    std::string_view code = shortCode(failure.code);
    // With no APK path or no code, the facts stay empty and no tool runs.
    if (apk.empty() || code.empty()) return facts;
    if (isOneOf(code, {"UPDATE_INCOMPATIBLE", "VERSION_DOWNGRADE", "ALREADY_EXISTS", "OLDER_SDK",
                       "DEPRECATED_SDK_VERSION"})) {
        facts.apk = manifestOf(run.tools, apk);
    }
    if (isOneOf(code, {"NO_MATCHING_ABIS", "CPU_ABI_INCOMPATIBLE"})) {
        facts.apkAbis = nativeAbisOf(run.tools, apk);
        facts.phoneAbis = deviceAbis(run);
    }
    if (code == "INSUFFICIENT_STORAGE") facts.apkBytes = platform::fileSize(apk);
    return facts;
}
