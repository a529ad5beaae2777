/*
 * Tests that readApkManifest takes the package, version, SDK levels, split and test-only facts
 * from binary XML built with the axml writer, refuses bytes that are no manifest with a reason,
 * and keeps only valid names and printable text; and that nativeAbis picks ABI folders from entry
 * paths. Each manifest is built by a chain of start and end calls on a Document, read through
 * read(), and compared as the one line that shown() makes, so a table case states every fact at
 * once. Seed files shared with the black-box tests are read the same way.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "axml_writer.h"
#include "bundles/apk_manifest.h"

namespace {

using namespace axml;
using Strings = std::vector<std::string>;

// The facts on one line, so that each case of a table shows them whole.
std::string shown(const ApkManifest& m) {
    // A codename shows as codename/api, e.g. "Tiramisu/0", since the reader leaves api at 0 beside
    // a codename; a plain level shows only its number.
    auto sdk = [](const SdkLevel& level) {
        return level.codename.empty() ? std::to_string(level.api) : level.codename + "/" + std::to_string(level.api);
    };
    // The split, feature and test-only parts appear only when set, so the common case reads like
    // "com.example 7 '' min 1 target 1".
    return m.packageName + " " + std::to_string(m.versionCode) + " '" + m.versionName + "' min " + sdk(m.minSdk) +
           " target " + sdk(m.targetSdk) + (m.split.empty() ? "" : " split " + m.split) +
           (m.isFeatureSplit ? " feature" : "") + (m.testOnly ? " test-only" : "");
}

// One string covers both outcomes: the facts line, or "problem: " and the reason, in which case
// the facts are not shown.
std::string read(const std::string& bytes) {
    ApkManifest manifest;
    auto problem = readApkManifest(bytes, manifest);
    return problem ? "problem: " + *problem : shown(manifest);
}

// Added to every manifest withSdk builds, as its last attribute on <manifest>.
const Attribute kPackage = plain("package", "com.example");

// <manifest package attributes><uses-sdk sdk/></manifest>
std::string withSdk(std::vector<Attribute> attributes, std::vector<Attribute> sdk, bool utf8 = true) {
    attributes.push_back(kPackage);
    // Document(utf8) picks the string pool's encoding; the chain opens <manifest>, opens and
    // closes <uses-sdk>, then closes <manifest> before bytes() serializes it.
    return Document(utf8).start("manifest", attributes).start("uses-sdk", sdk).end().end().bytes();
}

// Each helper gives a numeric attribute with both its name and its resource id; the cases show the
// id wins when present, and the name counts only beside id 0.
Attribute min(uint32_t level) { return number("minSdkVersion", kMinSdkVersion, level); }
Attribute target(uint32_t level) { return number("targetSdkVersion", kTargetSdkVersion, level); }

TEST(ApkManifest, ReadsTheFactsOfRealShapedManifests) {
    // versionCode 7, shared by most cases below.
    Attribute code = number("versionCode", kVersionCode, 7);
    // Without <uses-sdk>, min is 1 and target follows min. versionCodeMajor is the high half: 1 ×
    // 2^32 + 0xFFFFFFFF = 8589934591. A hex-typed 0x2A still reads as 42, while a string-typed
    // versionCode or boolean counts for nothing.
    struct {
        const char* what;
        std::string bytes;
        std::string facts;
    } cases[] = {
        {"aapt2's shape, UTF-8", manifest({}, true).bytes(), "com.example.app 42 '1.2.3' min 21 target 34"},
        {"aapt2's shape, UTF-16", manifest({}, false).bytes(), "com.example.app 42 '1.2.3' min 21 target 34"},
        {"obfuscated names beside the right ids",
         withSdk({number("", kVersionCode, 7), text("a", kVersionName, "x")},
                 {number("", kMinSdkVersion, 23), number("", kTargetSdkVersion, 33)}),
         "com.example 7 'x' min 23 target 33"},
        {"names without ids", withSdk({number("versionCode", 0, 7)}, {number("minSdkVersion", 0, 26)}, false),
         "com.example 7 '' min 26 target 26"},
        {"a right name beside a wrong id, and the right id beside another name",
         withSdk({number("versionCode", kName, 99), number("label", kVersionCode, 5)}, {}),
         "com.example 5 '' min 1 target 1"},
        {"versionCodeMajor", withSdk({number("versionCode", kVersionCode, 0xFFFFFFFF),
                                      number("versionCodeMajor", kVersionCodeMajor, 1)}, {}),
         "com.example 8589934591 '' min 1 target 1"},
        {"versionCode in hex", withSdk({number("versionCode", kVersionCode, 0x2A, kIntHex)}, {}),
         "com.example 42 '' min 1 target 1"},
        {"versionCode as a string counts for nothing", withSdk({text("versionCode", kVersionCode, "42")}, {}),
         "com.example 0 '' min 1 target 1"},
        {"versionName as a resource reference",
         withSdk({code, reference("versionName", kVersionName, 0x7F0A0001)}, {}),
         "com.example 7 '@0x7F0A0001' min 1 target 1"},
        {"SDK levels as strings: digits, and a preview's codename",
         withSdk({code}, {text("minSdkVersion", kMinSdkVersion, "26"),
                          text("targetSdkVersion", kTargetSdkVersion, "VanillaIceCream")}),
         "com.example 7 '' min 26 target VanillaIceCream/0"},
        {"a preview's codename as minimum, no target",
         withSdk({code}, {text("minSdkVersion", kMinSdkVersion, "Tiramisu")}),
         "com.example 7 '' min Tiramisu/0 target Tiramisu/0"},
        {"no minimum, a target", withSdk({code}, {target(30)}), "com.example 7 '' min 1 target 30"},
        {"<uses-sdk> inside <application> does not count",
         Document().start("manifest", {kPackage, code}).start("application").start("uses-sdk", {min(30)})
             .end().end().end().bytes(),
         "com.example 7 '' min 1 target 1"},
        {"a later <uses-sdk> replaces an earlier one",
         Document().start("manifest", {kPackage, code}).start("uses-sdk", {min(21), target(34)}).end()
             .start("application").end().start("uses-sdk", {min(26)}).end().end().bytes(),
         "com.example 7 '' min 26 target 26"},
        {"<uses-sdk> after </manifest> does not count",
         Document().start("manifest", {kPackage, code}).end().start("uses-sdk", {min(30)}).end().bytes(),
         "com.example 7 '' min 1 target 1"},
        {"a configuration split",
         withSdk({code, plain("split", "config.arm64_v8a")}, {min(24)}),
         "com.example 7 '' min 24 target 24 split config.arm64_v8a"},
        {"a feature split",
         withSdk({code, plain("split", "camera"), number("isFeatureSplit", kIsFeatureSplit, 0xFFFFFFFF, kBoolean)},
                 {}),
         "com.example 7 '' min 1 target 1 split camera feature"},
        {"a boolean as a string counts for nothing",
         withSdk({code, text("isFeatureSplit", kIsFeatureSplit, "true")}, {}), "com.example 7 '' min 1 target 1"},
        {"a test build",
         Document().start("manifest", {kPackage, code})
             .start("application", {number("testOnly", kTestOnly, 1, kBoolean)}).end().end().bytes(),
         "com.example 7 '' min 1 target 1 test-only"},
    };
    // A failing case names itself by its what.
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.facts) << c.what;
}

// Manifests come from strangers: what is printed later must be safe to print.
TEST(ApkManifest, KeepsOnlyValidNamesAndPrintableText) {
    struct {
        std::string package, split, versionName;
        std::string facts;
    } cases[] = {
        {"com.example_1.App2", "config.xxhdpi", "1.0", "com.example_1.App2 0 '1.0' min 1 target 1 split config.xxhdpi"},
        {"single", "", "1.0", " 0 '1.0' min 1 target 1"},
        {"com..example", "a b", "1.0", " 0 '1.0' min 1 target 1"},
        {"1com.example", "config.", "1.0", " 0 '1.0' min 1 target 1"},
        {"com.exa mple", "../x", "\x1b[31mred\x1b[0m", " 0 '?[31mred?[0m' min 1 target 1"},
        {"com.example", "", "a\u202Eb\xC2\x9B" "c\xFF\xC0\xAF" "d\n", "com.example 0 'a?b?c???d?' min 1 target 1"},
        {"com.example", "", std::string(150, 'v'), "com.example 0 '" + std::string(100, 'v') + "' min 1 target 1"},
        {"com.example", "", "été 😀", "com.example 0 'été 😀' min 1 target 1"},
    };
    for (const auto& c : cases) {
        // No versionCode or <uses-sdk>, so every line ends in "0 '…' min 1 target 1".
        std::vector<Attribute> attributes = {plain("package", c.package),
                                             text("versionName", kVersionName, c.versionName)};
        // Left out when empty, so the absence of a split is tested too.
        if (!c.split.empty()) attributes.push_back(plain("split", c.split));
        EXPECT_EQ(read(Document().start("manifest", attributes).end().bytes()), c.facts) << c.package;
    }
}

TEST(ApkManifest, RefusesWhatIsNoManifest) {
    struct {
        std::string bytes, facts;
    } cases[] = {
        {Document().start("application").end().bytes(), "problem: its first element is not <manifest>"},
        {Document().bytes(), "problem: its first element is not <manifest>"},
        {manifest().bytes().substr(0, 100), "problem: a chunk runs past the end of the file"},
        {"<manifest package=\"com.example\"/>", "problem: a chunk has a wrong size in its header"},
    };
    // An element that is not <manifest>, an empty document, bytes cut short at 100, and text XML
    // whose first bytes form no valid chunk header each get their own reason.
    for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.facts);
}

// Written by tests/blackbox/axml.py: the two writers and the reader agree.
TEST(ApkManifest, ReadsTheManifestsMadeForTheBlackBoxTests) {
    struct {
        const char* file;
        std::string facts;
    } cases[] = {
        {"base.axml", "com.example.app 1234 '2.5.1 β' min 24 target 34"},
        {"split_abi.axml", "com.example.app 1234 '2.5.1 β' min 24 target 34 split config.arm64_v8a"},
        {"split_feature.axml", "com.example.app 1234 '2.5.1 β' min 24 target 34 split camera feature"},
    };
    for (const auto& c : cases) {
        // Binary mode keeps the bytes as written; the folder is the one the manifest fuzzer seeds
        // from.
        std::ifstream file(std::string(VANTREL_SOURCE_DIR "/tests/fuzz/seeds/manifest/") + c.file, std::ios::binary);
        // A missing file stops this test rather than being read as empty bytes.
        ASSERT_TRUE(file) << c.file;
        // The extra parentheses keep this from parsing as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read(bytes), c.facts) << c.file;
    }
}

// Only entries shaped lib/<abi>/<name>.so count, with '\' taken as a separator too; ABIs come out
// in first-seen order, each once.
TEST(NativeAbis, AreTheFoldersOfLibrariesUnderLib) {
    struct {
        Strings entries, abis;
    } cases[] = {
        {{"AndroidManifest.xml", "classes.dex", "res/raw/lib.so"}, {}},
        {{"lib/arm64-v8a/libx.so", "lib/armeabi-v7a/libx.so", "lib/arm64-v8a/liby.so", "lib/riscv64/libr.so"},
         {"arm64-v8a", "armeabi-v7a", "riscv64"}},
        {{"lib\\x86\\libz.so", "lib/x86_64/libz.so"}, {"x86", "x86_64"}},
        // not libraries of an ABI: deeper, not .so, no ABI, outside lib/, odd names
        {{"lib/mips/sub/libw.so", "lib/mips/readme.txt", "lib//libq.so", "lib/libq.so", "assets/lib/x86/libq.so",
          "lib/../libq.so", "lib/\x1b[31m/libq.so", "lib/x86/.so", "lib/" + std::string(33, 'a') + "/libq.so"},
         {}},
    };
    // Deeper paths, other suffixes, an empty ABI or name, "..", control characters and a
    // 33-character folder all yield nothing.
    for (const auto& c : cases) EXPECT_EQ(nativeAbis(c.entries), c.abis);
}

}  // namespace
