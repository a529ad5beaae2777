// Why adb refused an APK: the failure code in its answer, and what the code
// means and what to do, in plain words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bundles/apk_manifest.h"

struct InstallFailure {
    std::string code;    // as adb printed it: "INSTALL_FAILED_UPDATE_INCOMPATIBLE", "-1000"; "" when none
    std::string detail;  // the text after "CODE: " on its line; "" when none
};

// The code in adb's output (standard output and error together): the last
// "Failure [CODE]" or "Failure [CODE: detail]", else the last bare
// INSTALL_FAILED_... or INSTALL_PARSE_FAILED_... word.
InstallFailure findInstallFailure(std::string_view output);

// The code without its INSTALL_FAILED_ or INSTALL_ start, as the table
// names it: "UPDATE_INCOMPATIBLE", "PARSE_FAILED_NOT_APK".
std::string_view shortCode(std::string_view code);

// What is known when a failure is explained; any of it may be unknown.
struct InstallFacts {
    std::optional<ApkManifest> apk;      // the APK's AndroidManifest.xml
    std::vector<std::string> apkAbis;    // its lib/<abi>/ folders
    std::optional<uint64_t> apkBytes;    // its size
    int phoneApi = 0;                    // 0 when unknown
    std::vector<std::string> phoneAbis;  // preferred first
    bool downgradeGiven = false;         // the run passed --downgrade (adb install -d)
    bool replaceOffered = false;         // the program has --replace
    bool bypassOffered = false;          // the program has --bypass-low-target-sdk-block
};

// One or two sentences: what is wrong and what to do. "" for a code that
// adb's own line must explain alone (a vendor's number, a code not known).
std::string explainInstallFailure(const InstallFailure& failure, const InstallFacts& facts);

// "Android 14 (API 34)"; "API 99" for a level whose version is not known.
std::string androidVersion(int api);
