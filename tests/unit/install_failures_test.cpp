/*
 * Tests how adb install output is reduced to a failure code and detail, and how that code becomes
 * one plain sentence. findInstallFailure scans raw output. explainInstallFailure takes its result
 * together with InstallFacts about the apk and phone, which supply numbers and names and decide
 * which options the sentence may mention. androidVersion names the releases those sentences cite.
 */
#include <gtest/gtest.h>

#include "installer/install_failures.h"

namespace {

using Strings = std::vector<std::string>;

// The code follows "Failure [" and ends at a colon or bracket; the detail runs to the bracket that
// closes it, so inner brackets such as splits=[a, b] stay, and carriage returns are dropped. With
// two Failure lines the later wins. A bare code after adb's own prefix or inside an exception is
// found too. A bracketed number counts as a code, while bracketed prose, a lone prefix or a prefix
// glued to a letter does not.
TEST(FindInstallFailure, FindsTheCodeAndDetailInAdbsOutput) {
    struct {
        std::string output, code, detail;
    } cases[] = {
        {"Performing Streamed Install\nadb: failed to install app.apk: Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: "
         "Package com.example signatures do not match previously installed version; ignoring!]\n",
         "INSTALL_FAILED_UPDATE_INCOMPATIBLE",
         "Package com.example signatures do not match previously installed version; ignoring!"},
        {"Performing Push Install\n\tpkg: /data/local/tmp/app.apk\r\nFailure [INSTALL_FAILED_ALREADY_EXISTS]\r\n",
         "INSTALL_FAILED_ALREADY_EXISTS", ""},
        {"adb: failed to install app.apk: Failure [-1000]", "-1000", ""},
        {"adb: failed to finalize session\nFailure [INSTALL_FAILED_INVALID_APK: Split config.x was defined multiple "
         "times]\r\n",
         "INSTALL_FAILED_INVALID_APK", "Split config.x was defined multiple times"},
        {"Failure [INSTALL_PARSE_FAILED_MANIFEST_MALFORMED: Failed parse during installPackageLI: "
         "/data/app/vmdl1.tmp/base.apk (at Binary XML file line #8): splits=[a, b]]",
         "INSTALL_PARSE_FAILED_MANIFEST_MALFORMED",
         "Failed parse during installPackageLI: /data/app/vmdl1.tmp/base.apk (at Binary XML file line #8): "
         "splits=[a, b]"},
        {"Failure [INSTALL_FAILED_ABORTED: User rejected permissions]\nFailure [INSTALL_FAILED_INTERNAL_ERROR]\n",
         "INSTALL_FAILED_INTERNAL_ERROR", ""},
        {"adb: failed to install x.apk: INSTALL_FAILED_USER_RESTRICTED: Install canceled by user\n",
         "INSTALL_FAILED_USER_RESTRICTED", "Install canceled by user"},
        {"java.lang.IllegalArgumentException: INSTALL_PARSE_FAILED_NOT_APK\n\tat com.android.Foo",
         "INSTALL_PARSE_FAILED_NOT_APK", ""},
        {"Failure [INSTALL_FAILED_X", "INSTALL_FAILED_X", ""},  // output cut short still names it
        // what carries no code
        {"Performing Streamed Install\nSuccess\n", "", ""},
        {"Success: created install session [1234]\n", "", ""},
        {"Failure [not installed for 0]\n", "", ""},
        {"Failure [", "", ""},
        {"XINSTALL_FAILED_X and INSTALL_FAILED_ and INSTALL_PARSE_FAILED_ and INSTALL_", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        InstallFailure failure = findInstallFailure(c.output);
        EXPECT_EQ(failure.code, c.code) << c.output;
        EXPECT_EQ(failure.detail, c.detail) << c.output;
    }
}

// The empty text beside each level leaves it a plain number; the preview case below puts a name
// there with level 0.
ApkManifest app(const std::string& package, int min = 21, int target = 34) {
    ApkManifest manifest;
    manifest.packageName = package;
    manifest.minSdk = {min, ""};
    manifest.targetSdk = {target, ""};
    return manifest;
}

// Each explanation carries the facts that make it useful, and names an
// option only where the program has it.
TEST(ExplainInstallFailure, SaysWhatIsWrongWithTheFactsKnown) {
    InstallFacts none;
    // known conflicts with the phone on purpose: the apk needs API 26 on a phone of API 25,
    // targets only 22, and ships ARM libraries to an x86 phone, so each sentence has facts to
    // cite.
    InstallFacts known;
    known.apk = app("com.example", 26, 22);
    known.apkAbis = {"arm64-v8a", "armeabi-v7a"};
    // Shown as 45.2 MB: 45,230,000 divided by 1,000,000 is 45.23, cut to one decimal.
    known.apkBytes = 45'230'000;
    known.phoneApi = 25;
    known.phoneAbis = {"x86_64", "x86"};
    InstallFacts offered = known;
    offered.replaceOffered = true;
    offered.bypassOffered = true;
    InstallFacts downgraded = offered;
    downgraded.downgradeGiven = true;
    InstallFacts preview;
    preview.apk = app("com.example");
    // Level 0 with a name makes OLDER_SDK speak of a preview build rather than an API level.
    preview.apk->minSdk = {0, "VanillaIceCream"};
    struct {
        const char* code;
        std::string detail;
        const InstallFacts& facts;
        Strings says, doesNotSay;
    } cases[] = {
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", "", known, {"com.example", "different key", "data"}, {"--replace"}},
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", "", offered, {"--replace", "its data on the phone is deleted"}, {}},
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", "", none, {"The installed app"}, {"--replace"}},
        {"INSTALL_FAILED_VERSION_DOWNGRADE", "", known, {"com.example", "--downgrade", "debuggable"}, {"--replace"}},
        {"INSTALL_FAILED_VERSION_DOWNGRADE", "", offered, {"--replace"}, {"refused"}},
        {"INSTALL_FAILED_VERSION_DOWNGRADE", "", downgraded, {"refused --downgrade", "--replace"}, {}},
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", "", known, {"45.2 MB"}, {}},
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", "", none, {"free space"}, {"MB"}},
        {"INSTALL_FAILED_NO_MATCHING_ABIS", "Failed to extract native libraries, res=-113", known,
         {"arm64-v8a, armeabi-v7a", "(x86_64, x86)"}, {}},
        {"INSTALL_FAILED_CPU_ABI_INCOMPATIBLE", "", none, {"another processor"}, {"()"}},
        {"INSTALL_FAILED_OLDER_SDK", "", known, {"Android 8.0 (API 26)", "Android 7.1 (API 25)"}, {}},
        {"INSTALL_FAILED_OLDER_SDK", "Failed parse during installPackageLI: Requires newer sdk version #34 (current "
         "version is #29)", none, {"Android 14 (API 34)", "Android 10 (API 29)"}, {}},
        {"INSTALL_FAILED_OLDER_SDK", "Requires development platform VanillaIceCream but this is a release platform.",
         preview, {"preview", "(VanillaIceCream)"}, {}},
        {"INSTALL_FAILED_OLDER_SDK", "", none, {"newer Android"}, {"API"}},
        {"INSTALL_FAILED_DEPRECATED_SDK_VERSION", "App package must target at least SDK version 24, but found 22",
         offered, {"Android 5.1 (API 22)", "Android 7.0 (API 24)", "--bypass-low-target-sdk-block"}, {}},
        {"INSTALL_FAILED_DEPRECATED_SDK_VERSION", "App package must target at least SDK version 23, but found 19",
         none, {"Android 4.4 (API 19)", "Android 6.0 (API 23)", "newer build"}, {"--bypass"}},
        {"INSTALL_FAILED_USER_RESTRICTED", "Install canceled by user", none, {"Install via USB"}, {}},
        {"INSTALL_FAILED_ABORTED", "User rejected permissions", none, {"declined"}, {}},
        {"INSTALL_FAILED_TEST_ONLY", "", none, {"-t"}, {}},
        {"INSTALL_FAILED_MISSING_SPLIT", "Missing split for com.example", none, {"whole bundle"}, {}},
        {"INSTALL_FAILED_DUPLICATE_PERMISSION",
         "Package com.example attempting to redeclare permission com.example.C2D already owned by com.clone.app",
         none, {"(com.clone.app)", "Uninstall that app"}, {}},
        {"INSTALL_FAILED_CONFLICTING_PROVIDER",
         "Scanning Failed.: Can't install because provider name com.example.files (in package com.example) is "
         "already used by com.example.mod.",
         none, {"(com.example.mod)", "Uninstall that app"}, {}},
        {"INSTALL_FAILED_CONFLICTING_PROVIDER", "already used by \x1b[31m", none, {"Another installed app,"}, {"\x1b"}},
        {"INSTALL_FAILED_MISSING_SHARED_LIBRARY",
         "Package com.example requires unavailable shared library com.google.android.maps; failing!", none,
         {"(com.google.android.maps)"}, {}},
        {"INSTALL_FAILED_ALREADY_EXISTS", "Attempt to re-install com.example without first uninstalling.", known,
         {"com.example is already installed", "-r"}, {}},
        {"INSTALL_FAILED_VERIFICATION_FAILURE", "", none, {"Play Protect", "Verify apps over USB"}, {}},
        {"INSTALL_PARSE_FAILED_NO_CERTIFICATES", "", none, {"not signed"}, {}},
        {"INSTALL_PARSE_FAILED_BAD_MANIFEST", "", none, {"damaged"}, {}},
        {"INSTALL_PARSE_FAILED_SOMETHING_NEW", "", none, {"damaged"}, {}},
    };
    // Each listed part must appear and each forbidden one must not. Without facts, OLDER_SDK takes
    // its numbers from the detail, #34 and #29. A provider owner that is not a plain package name
    // gives way to a generic phrase, and its bytes never reach the sentence.
    for (const auto& c : cases) {
        std::string sentence = explainInstallFailure({c.code, c.detail}, c.facts);
        for (const std::string& part : c.says) EXPECT_NE(sentence.find(part), std::string::npos) << sentence;
        for (const std::string& part : c.doesNotSay) EXPECT_EQ(sentence.find(part), std::string::npos) << sentence;
    }
}

// With no facts and no detail every known code still yields one line ending in a period that never
// repeats the raw code.
TEST(ExplainInstallFailure, EveryCodeOfTheTableGetsPlainSentences) {
    const char* codes[] = {
        "ALREADY_EXISTS", "INVALID_APK", "INSUFFICIENT_STORAGE", "UPDATE_INCOMPATIBLE", "SHARED_USER_INCOMPATIBLE",
        "MISSING_SHARED_LIBRARY", "OLDER_SDK", "CONFLICTING_PROVIDER", "NEWER_SDK", "TEST_ONLY",
        "CPU_ABI_INCOMPATIBLE", "MISSING_FEATURE", "VERIFICATION_TIMEOUT", "VERIFICATION_FAILURE",
        "VERSION_DOWNGRADE", "PERMISSION_MODEL_DOWNGRADE", "MISSING_SPLIT", "DEPRECATED_SDK_VERSION",
        "NO_CERTIFICATES", "INTERNAL_ERROR", "USER_RESTRICTED", "DUPLICATE_PERMISSION", "NO_MATCHING_ABIS", "ABORTED",
    };
    const char* parseCodes[] = {
        "NOT_APK", "BAD_MANIFEST", "UNEXPECTED_EXCEPTION", "NO_CERTIFICATES", "INCONSISTENT_CERTIFICATES",
        "BAD_PACKAGE_NAME", "MANIFEST_MALFORMED", "RESOURCES_ARSC_COMPRESSED",
    };
    std::vector<std::string> all;
    for (const char* code : codes) all.push_back(std::string("INSTALL_FAILED_") + code);
    for (const char* code : parseCodes) all.push_back(std::string("INSTALL_PARSE_FAILED_") + code);
    for (const std::string& code : all) {
        std::string sentence = explainInstallFailure({code, ""}, {});
        ASSERT_FALSE(sentence.empty()) << code;
        EXPECT_EQ(sentence.back(), '.') << code;
        EXPECT_EQ(sentence.find('\n'), std::string::npos) << code;
        EXPECT_EQ(sentence.find("FAILED"), std::string::npos) << code;
        // The short name that adb's own line carries means the same.
        std::string shortName = code.substr(code.find("PARSE_") == std::string::npos ? 15 : 8);
        // The short name drops 15 characters, or 8 for a parse code: INSTALL_FAILED_OLDER_SDK
        // becomes OLDER_SDK, and INSTALL_PARSE_FAILED_NOT_APK becomes PARSE_FAILED_NOT_APK.
        EXPECT_EQ(explainInstallFailure({shortName, ""}, {}), sentence) << code;
    }
}

// An empty sentence lets the caller show adb's own line; a detail alone, or a prefix of another
// family, never yields one.
TEST(ExplainInstallFailure, LeavesUnknownCodesToAdbsOwnLine) {
    for (const char* code : {"", "-1000", "INSTALL_FAILED_SOMETHING_NEW", "DELETE_FAILED_INTERNAL_ERROR"}) {
        EXPECT_EQ(explainInstallFailure({code, "detail"}, {}), "") << code;
    }
}

// Release names end at API 36; above that, and for 0, only the bare level is given.
TEST(AndroidVersion, NamesTheReleaseOfAnApiLevel) {
    struct {
        int api;
        const char* text;
    } cases[] = {
        {1, "Android 1.0 (API 1)"},  {10, "Android 2.3.3 (API 10)"}, {21, "Android 5.0 (API 21)"},
        {28, "Android 9 (API 28)"},  {29, "Android 10 (API 29)"},    {32, "Android 12L (API 32)"},
        {34, "Android 14 (API 34)"}, {35, "Android 15 (API 35)"},    {36, "Android 16 (API 36)"},
        {37, "API 37"},              {0, "API 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(androidVersion(c.api), c.text);
}

}  // namespace
