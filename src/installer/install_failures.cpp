/*
 * Reads the failure code out of adb's install output and turns it into one or two plain sentences.
 * A scan over "Failure [" markers parses each code and its optional detail, and falls back to bare
 * INSTALL_FAILED_ or INSTALL_PARSE_FAILED_ words when none parses. Explaining shortens the code,
 * builds the sentence from InstallFacts and adb's detail for codes that need them, and otherwise
 * takes a fixed table entry or returns "".
 */
#include "install_failures.h"

#include "util/text.h"

namespace {

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCodeCharacter(char c) { return isCapital(c) || isDigit(c) || c == '_'; }

// A code at text[at]: a capital then capitals, digits and '_', or a decimal
// number with an optional '-'. Its length; 0 when there is none.
size_t codeLength(std::string_view text, size_t at) {
    // Example: at "UPDATE_INCOMPATIBLE: x" the capital run gives 19; at "-1000]" the sign and four
    // digits give 5.
    size_t end = at;
    if (end < text.size() && isCapital(text[end])) {
        while (end < text.size() && isCodeCharacter(text[end])) ++end;
        return end - at;
    }
    if (end < text.size() && text[end] == '-') ++end;
    size_t digits = end;
    while (end < text.size() && isDigit(text[end])) ++end;
    // A lone '-' or any other first character gives 0, so "Failure [ ]" and "Failure [-]" hold no
    // code.
    return end == digits ? 0 : end - at;
}

// The rest of the line, without the closing bracket of "Failure [...]".
std::string detailFrom(std::string_view text, size_t at) {
    // When no newline follows, find gives npos, and the huge count makes substr take the rest of
    // the text.
    std::string_view line = text.substr(at, text.find('\n', at) - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // Only one bracket is removed, after the trailing carriage returns and spaces, so "version
    // #26]\r" gives "version #26".
    if (!line.empty() && line.back() == ']') line.remove_suffix(1);
    return std::string(line);
}

// The code at text[at], followed by "]" or ": detail"; false when neither follows.
bool failureAt(std::string_view text, size_t at, InstallFailure& failure) {
    size_t end = at + codeLength(text, at);
    // A code that ends the text has no ']' or ": " to close it and is refused; on every false
    // return, failure keeps its earlier value.
    if (end == at || end >= text.size()) return false;
    if (text[end] == ']') {
        failure = {std::string(text.substr(at, end - at)), ""};
        return true;
    }
    // Example: "Failure [Not allowed]" reads "N" as a code, finds 'o' after it, and is refused.
    if (text.substr(end, 2) != ": ") return false;
    failure = {std::string(text.substr(at, end - at)), detailFrom(text, end + 2)};
    return true;
}

bool isInstallCode(std::string_view code) {
    for (std::string_view prefix : {"INSTALL_FAILED_", "INSTALL_PARSE_FAILED_"}) {
        // The code must go past the prefix, so a bare "INSTALL_FAILED_" with nothing after it is
        // not taken.
        if (startsWith(code, prefix) && code.size() > prefix.size()) return true;
    }
    return false;
}

// Indexed by API level: entry 34 is "14", entry 20 is "4.4W"; entry 0 is never shown, because
// androidVersion names only levels above 0.
const char* const kVersionNames[] = {
    "",    "1.0", "1.1", "1.5",  "1.6", "2.0", "2.0.1", "2.1", "2.2", "2.3", "2.3.3", "3.0", "3.1",
    "3.2", "4.0", "4.0.3", "4.1", "4.2", "4.3", "4.4", "4.4W", "5.0", "5.1", "6.0", "7.0", "7.1",
    "8.0", "8.1", "9",   "10",  "11",  "12",  "12L",   "13",  "14",  "15",  "16",
};

// The number after marker in adb's detail, such as "#26" in "Requires newer
// sdk version #26".
int numberAfter(std::string_view text, std::string_view marker) {
    size_t at = text.find(marker);
    if (at == std::string_view::npos) return 0;
    int value = 0;
    // Reading stops once the value reaches 100000, so the int cannot overflow; a missing marker or
    // no digits gives 0, which callers treat as unknown.
    for (at += marker.size(); at < text.size() && isDigit(text[at]) && value < 100000; ++at) {
        value = value * 10 + (text[at] - '0');
    }
    return value;
}

// The package named after marker in adb's detail, when it is one.
std::string packageAfter(std::string_view text, std::string_view marker) {
    size_t at = text.find(marker);
    if (at == std::string_view::npos) return "";
    at += marker.size();
    size_t end = at;
    // The run takes letters, digits, '_' and '.', and stops at anything else, such as a space, ';'
    // or a quote.
    auto inName = [](char c) { return isCodeCharacter(c) || (c >= 'a' && c <= 'z') || c == '.'; };
    while (end < text.size() && inName(text[end])) ++end;
    while (end > at && text[end - 1] == '.') --end;  // the sentence's full stop
    std::string_view name = text.substr(at, end - at);
    // Example: "already owned by com.example.app." trims to "com.example.app"; a name that
    // isPackageName refuses gives "", and the caller's sentence then names no app.
    return isPackageName(name) ? std::string(name) : "";
}

std::string theInstalledApp(const InstallFacts& facts) {
    return facts.apk && !facts.apk->packageName.empty() ? "The installed " + facts.apk->packageName
                                                        : "The installed app";
}

const char kRemoveFirst[] = "remove the installed app first (its data on the phone is deleted)";

std::string removeFirst(const InstallFacts& facts) {
    // With --replace offered, this reads "run again with --replace to remove the installed app
    // first (...)"; otherwise it is the bare instruction.
    return facts.replaceOffered ? std::string("run again with --replace to ") + kRemoveFirst : kRemoveFirst;
}

std::string signedDifferently(const InstallFacts& facts) {
    return theInstalledApp(facts) + " is signed with a different key than this APK, so this APK cannot update it. "
           "Get an APK signed like the installed one, or " + removeFirst(facts) + ".";
}

std::string olderVersion(const InstallFacts& facts) {
    if (facts.downgradeGiven) {
        return theInstalledApp(facts) + " is a newer version than this APK, and the phone refused --downgrade, which "
               "works only for debuggable apps or on development builds of Android. To install this one, " +
               removeFirst(facts) + ".";
    }
    return theInstalledApp(facts) + " is a newer version than this APK. --downgrade installs an older version only "
           "over debuggable apps or on development builds of Android; otherwise " + removeFirst(facts) + ".";
}

std::string noSpace(const InstallFacts& facts) {
    // With apkBytes known, the sentence adds ": this APK alone is" and the size as sizeText writes
    // it; without it, the sentence ends "for this app".
    std::string need = facts.apkBytes ? ": this APK alone is " + sizeText(*facts.apkBytes) +
                                            ", and installing it takes more than that"
                                      : " for this app";
    return "The phone does not have enough free space" + need + ". Delete apps or files on the phone and try again.";
}

std::string wrongProcessor(const InstallFacts& facts) {
    // Example: phone ABIs {arm64-v8a} and APK ABIs {x86_64} give "This app's native code is built
    // for x86_64, which the phone's processor (arm64-v8a) cannot run."
    std::string phone = facts.phoneAbis.empty() ? "" : " (" + joined(facts.phoneAbis, ", ") + ")";
    std::string what = facts.apkAbis.empty()
                           ? "This app's native code is built for another processor than the phone's" + phone
                           : "This app's native code is built for " + joined(facts.apkAbis, ", ") +
                                 ", which the phone's processor" + phone + " cannot run";
    return what + ". Get the build of the app made for the phone's processor, or a universal APK.";
}

std::string androidTooOld(const InstallFailure& failure, const InstallFacts& facts) {
    const ApkManifest* apk = facts.apk ? &*facts.apk : nullptr;
    // A preview is recognised from a codename in the manifest's minSdk or from adb's "Requires
    // development platform" detail; only the codename can be named.
    bool previewNamed = apk && !apk->minSdk.codename.empty();
    if (previewNamed || startsWith(failure.detail, "Requires development platform")) {
        return "This app is built for a preview of Android" + (previewNamed ? " (" + apk->minSdk.codename + ")" : "") +
               " and installs only on phones running that preview. Get a release build of the app.";
    }
    // The manifest's level is used when above 1, else adb's number. Example: needs 26, phone 23
    // gives "This app needs Android 8.0 (API 26) or newer, and the phone has Android 6.0 (API
    // 23)".
    int needs = apk && apk->minSdk.api > 1 ? apk->minSdk.api : numberAfter(failure.detail, "sdk version #");
    int has = facts.phoneApi > 0 ? facts.phoneApi : numberAfter(failure.detail, "current version is #");
    std::string what = needs > 0 ? "This app needs " + androidVersion(needs) + " or newer" +
                                       (has > 0 ? ", and the phone has " + androidVersion(has) : "")
                                 : "This app needs a newer Android than the phone has";
    return what + ". Get an older version of the app, or update the phone's Android if an update is offered.";
}

std::string targetTooOld(const InstallFailure& failure, const InstallFacts& facts) {
    // The manifest's targetSdk is used only when it has no codename; otherwise, or without a
    // manifest, the number after "but found " in adb's detail is used.
    int target = facts.apk && facts.apk->targetSdk.codename.empty() ? facts.apk->targetSdk.api
                                                                    : numberAfter(failure.detail, "but found ");
    int lowest = numberAfter(failure.detail, "at least SDK version ");
    std::string made = target > 0 ? ": this one is made for " + androidVersion(target) : "";
    // Example: target 22 and lowest 23 give ": this one is made for Android 5.1 (API 22), and the
    // phone takes apps made for Android 6.0 (API 23) and newer"; with the target unknown, it
    // starts ": the phone takes".
    std::string takes = lowest > 0 ? (made.empty() ? ": " : ", and ") + std::string("the phone takes apps made for ") +
                                         androidVersion(lowest) + " and newer"
                                   : "";
    std::string fix = facts.bypassOffered
                          ? "Run again with --bypass-low-target-sdk-block to install it anyway, or get a newer "
                            "build of the app."
                          : "Get a newer build of the app.";
    return "Android 14 and later refuse apps made for very old Android" + made + takes + ". " + fix;
}

std::string otherAppHolds(const std::string& other, const std::string& what) {
    return "Another installed app" + (other.empty() ? "" : " (" + other + ")") +
           ", often a clone or modified copy of this one, " + what + ". Uninstall that app first.";
}

std::string missingLibrary(const InstallFailure& failure) {
    // Example: "shared library com.google.android.maps;" puts "(com.google.android.maps)" in the
    // sentence, because the ';' ends the name.
    std::string library = packageAfter(failure.detail, "shared library ");
    return "This app needs a system library" + (library.empty() ? "" : " (" + library + ")") +
           " that the phone does not have, often Google Maps or a smartwatch library. Get a build of the app made "
           "for this kind of device.";
}

std::string alreadyInstalled(const InstallFacts& facts) {
    // This sentence suggests "adb install -r" and the bare removal, whether or not --replace is
    // offered.
    std::string app = facts.apk && !facts.apk->packageName.empty() ? facts.apk->packageName : "This app";
    return app + " is already installed and the phone did not allow replacing it. Install it with "
                 "\"adb install -r\", or " + std::string(kRemoveFirst) + ".";
}

// Shared by the two certificate codes in kSentences; after shortCode, one keeps its PARSE_FAILED_
// start and the other does not.
const char kUnsigned[] =
    "This APK is not signed, or signed only in the old way that newer Android refuses. Download an intact copy; a "
    "modified APK must be signed again (apksigner).";

struct Sentence {
    std::string_view code;
    const char* text;
};

// Keys are short codes, so parse codes keep their PARSE_FAILED_ start; a key matched here wins
// over the generic unreadable sentence checked after the table.
const Sentence kSentences[] = {
    {"INVALID_APK",
     "The phone found this APK, or this set of split APKs, damaged or inconsistent. Download it again; a split app "
     "needs every part from one version."},
    {"SHARED_USER_INCOMPATIBLE",
     "This app asks to share its identity with a system app that is signed with another key: it is made for "
     "another ROM and cannot be installed on this phone."},
    {"NEWER_SDK", "This app is made only for Android older than the phone's. Get another version of the app."},
    {"TEST_ONLY",
     "This APK is a developer's test build, which Android installs only when asked with -t (\"adb install -t\"). "
     "Get a release build, or install it that way."},
    {"MISSING_FEATURE",
     "This app needs a hardware or software feature that the phone does not have. Get a build of the app made for "
     "this phone."},
    {"VERIFICATION_TIMEOUT",
     "The phone's app check (Google Play Protect) did not answer in time. Look on the phone for its question and "
     "try again, or turn off \"Verify apps over USB\" in the developer options."},
    {"VERIFICATION_FAILURE",
     "The phone's app check (Google Play Protect) refused this app. Look on the phone for its message; to install "
     "anyway, turn off \"Verify apps over USB\" in the developer options."},
    {"PERMISSION_MODEL_DOWNGRADE",
     "This APK is made for Android before 6.0 while the installed copy is made for a newer one, so it cannot "
     "replace it. Get a newer build, or remove the installed app first (its data on the phone is deleted)."},
    {"MISSING_SPLIT",
     "This APK is only one part of an app that comes in several split APKs. Install the whole bundle (.apks, .xapk "
     "or .apkm) instead of this one file."},
    {"INTERNAL_ERROR",
     "The phone's installer failed on its own side. Restart the phone, free some space and try again."},
    {"USER_RESTRICTED",
     "Installing over USB is switched off on the phone, or its prompt was declined: on Xiaomi phones turn on "
     "\"Install via USB\" in the developer options and accept the prompt on the phone. Elsewhere a device policy, "
     "a work profile or a guest user may forbid installing apps."},
    {"ABORTED", "The install was declined or cancelled on the phone. Accept the prompt on the phone's screen and try "
                "again."},
    {"NO_CERTIFICATES", kUnsigned},
    {"PARSE_FAILED_NO_CERTIFICATES", kUnsigned},
    {"PARSE_FAILED_INCONSISTENT_CERTIFICATES",
     "The files inside this APK are signed with different keys, as happens when an APK is modified. Download an "
     "intact copy, or sign the whole APK again with one key."},
    {"PARSE_FAILED_NOT_APK",
     "The phone did not take this file for an APK. Check that it is an APK and that it was copied whole."},
    {"PARSE_FAILED_RESOURCES_ARSC_COMPRESSED",
     "This APK was repacked wrongly: apps for Android 11 and later must keep resources.arsc uncompressed and "
     "aligned. Download an intact copy, or align it (zipalign) and sign it again."},
};

const char kUnreadable[] =
    "The phone could not read this APK: it is damaged, or not a proper APK. Download it again, or get another "
    "build of the app.";

}  // namespace

InstallFailure findInstallFailure(std::string_view output) {
    InstallFailure found;
    const std::string_view marker = "Failure [";
    // Every "Failure [" is tried, and each one that parses overwrites found, so the last one wins;
    // one that does not parse leaves the earlier result.
    for (size_t at = output.find(marker); at != std::string_view::npos; at = output.find(marker, at + 1)) {
        failureAt(output, at + marker.size(), found);
    }
    // The bare-word search runs only when no "Failure [" marker gave a code.
    if (!found.code.empty()) return found;
    for (size_t at = output.find("INSTALL_"); at != std::string_view::npos; at = output.find("INSTALL_", at + 1)) {
        // A capital, digit or '_' just before "INSTALL_" means it is the inside of a longer word,
        // not the start of a code.
        if (at > 0 && isCodeCharacter(output[at - 1])) continue;
        std::string_view code = output.substr(at, codeLength(output, at));
        if (!isInstallCode(code)) continue;
        // A bare code followed by its own ']' or ": detail" keeps that detail; one followed by
        // anything else, or ending the output, is kept with no detail.
        if (!failureAt(output, at, found)) found = {std::string(code), ""};
    }
    return found;
}

std::string_view shortCode(std::string_view code) {
    // Example: "INSTALL_FAILED_OLDER_SDK" loses 15 characters and becomes "OLDER_SDK";
    // "INSTALL_PARSE_FAILED_NOT_APK" loses only "INSTALL_" and becomes "PARSE_FAILED_NOT_APK";
    // "-1000" is returned as it is.
    if (startsWith(code, "INSTALL_FAILED_")) return code.substr(15);
    if (startsWith(code, "INSTALL_PARSE_FAILED_")) return code.substr(8);
    return code;
}

std::string explainInstallFailure(const InstallFailure& failure, const InstallFacts& facts) {
    std::string_view code = shortCode(failure.code);
    // Codes whose sentence depends on the facts or on adb's detail are built first; the rest are
    // looked up in the table.
    if (code == "UPDATE_INCOMPATIBLE") return signedDifferently(facts);
    if (code == "VERSION_DOWNGRADE") return olderVersion(facts);
    if (code == "INSUFFICIENT_STORAGE") return noSpace(facts);
    if (code == "NO_MATCHING_ABIS" || code == "CPU_ABI_INCOMPATIBLE") return wrongProcessor(facts);
    if (code == "OLDER_SDK") return androidTooOld(failure, facts);
    if (code == "DEPRECATED_SDK_VERSION") return targetTooOld(failure, facts);
    if (code == "ALREADY_EXISTS") return alreadyInstalled(facts);
    if (code == "MISSING_SHARED_LIBRARY") return missingLibrary(failure);
    if (code == "DUPLICATE_PERMISSION") {
        return otherAppHolds(packageAfter(failure.detail, "already owned by "),
                             "already defines a permission that this app defines, and is signed differently");
    }
    if (code == "CONFLICTING_PROVIDER") {
        return otherAppHolds(packageAfter(failure.detail, "already used by "),
                             "already claims a provider name that this app needs");
    }
    for (const Sentence& sentence : kSentences) {
        if (code == sentence.code) return sentence.text;
    }
    if (startsWith(code, "PARSE_FAILED_")) return kUnreadable;
    return "";
}

std::string androidVersion(int api) {
    // Example: 34 gives "Android 14 (API 34)"; 0, negative levels, and levels past the table's
    // last entry, 36, give "API n".
    bool named = api > 0 && api < static_cast<int>(sizeof kVersionNames / sizeof kVersionNames[0]);
    return named ? "Android " + std::string(kVersionNames[api]) + " (API " + std::to_string(api) + ")"
                 : "API " + std::to_string(api);
}
