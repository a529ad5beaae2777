// .xapk bundles by manifest.json.
#include <gtest/gtest.h>

#include "bundles/choice.h"
#include "made_device.h"

namespace {

using Strings = std::vector<std::string>;
// The expected results below pick arm64-v8a over armeabi-v7a, xxhdpi over mdpi and de over fr for
// this device.
const DeviceSpec phone = device({"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 440);

// Mixes numbers written as strings with fields the choice does not use. split_apks also lists
// configs the phone does not need.
const char* gameManifest = R"({
  "xapk_version": 2, "package_name": "com.example.game", "name": "Game",
  "version_code": "1234", "version_name": "1.2", "min_sdk_version": "21", "target_sdk_version": 33,
  "total_size": 1234567, "locales_name": {"de": "Deutsch"}, "permissions": ["android.permission.INTERNET"],
  "split_configs": ["config.arm64_v8a", "config.armeabi_v7a", "config.xxhdpi", "config.de"],
  "split_apks": [
    {"file": "com.example.game.apk", "id": "base"},
    {"file": "config.arm64_v8a.apk", "id": "config.arm64_v8a"},
    {"file": "config.armeabi_v7a.apk", "id": "config.armeabi_v7a"},
    {"file": "config.xxhdpi.apk", "id": "config.xxhdpi"},
    {"file": "config.mdpi.apk", "id": "config.mdpi"},
    {"file": "config.de.apk", "id": "config.de"},
    {"file": "config.fr.apk", "id": "config.fr"}
  ],
  "expansions": [
    {"file": "Android/obb/com.example.game/main.1234.com.example.game.obb", "install_location": "EXTERNAL_STORAGE",
     "install_path": "Android/obb/com.example.game/main.1234.com.example.game.obb"}
  ]
})";

// manifest.json and icon.png are entries that are not APKs, and the obb is listed by its full
// path.
const Strings gameEntries{"manifest.json", "icon.png", "com.example.game.apk", "config.arm64_v8a.apk",
                          "config.armeabi_v7a.apk", "config.xxhdpi.apk", "config.mdpi.apk", "config.de.apk",
                          "config.fr.apk", "Android/obb/com.example.game/main.1234.com.example.game.obb"};

// Only one ABI split is taken even though the phone supports both, and the expansion takes its
// install path from install_path.
TEST(ChooseFromXapk, TakesTheDevicesSplitsAndTheExpansions) {
    Result<BundleChoice> choice = chooseFromXapk(gameManifest, gameEntries, phone);
    EXPECT_EQ(choice.failure, std::nullopt);
    EXPECT_EQ(choice.value.apks,
              (Strings{"com.example.game.apk", "config.arm64_v8a.apk", "config.xxhdpi.apk", "config.de.apk"}));
    ASSERT_EQ(choice.value.expansions.size(), 1u);
    EXPECT_EQ(choice.value.expansions[0].entry, "Android/obb/com.example.game/main.1234.com.example.game.obb");
    EXPECT_EQ(choice.value.expansions[0].installPath, "Android/obb/com.example.game/main.1234.com.example.game.obb");
}

TEST(ChooseFromXapk, ReadsLeniently) {
    struct {
        const char* manifest;
        Strings entries;
        Strings apks;
        std::vector<std::pair<std::string, std::string>> expansions;
    } cases[] = {
        // No split_apks: the bundle's one APK is the app; numbers where others write strings.
        {R"({"package_name": "a", "version_code": 7, "min_sdk_version": 21})", {"manifest.json", "a.apk", "icon.png"},
         {"a.apk"}, {}},
        {"\xef\xbb\xbf{\"split_apks\": null, \"expansions\": null}", {"a.APK"}, {"a.APK"}, {}},
        // An expansion without install_path goes where its entry path says.
        {R"({"package_name": "com.a", "split_apks": [{"file": "a.apk", "id": "base"}],
             "expansions": [{"file": "Android/obb/com.a/main.1.com.a.obb"}]})",
         {"a.apk", "Android/obb/com.a/main.1.com.a.obb"}, {"a.apk"},
         {{"Android/obb/com.a/main.1.com.a.obb", "Android/obb/com.a/main.1.com.a.obb"}}},
        {R"({"package_name": "Com.my_1.A2", "split_apks": [{"file": "a.apk", "id": "base"}],
             "expansions": [{"file": "x.obb", "install_path": "Android/obb/Com.my_1.A2/patch.20.Com.my_1.A2.obb"}]})",
         {"a.apk", "x.obb"}, {"a.apk"}, {{"x.obb", "Android/obb/Com.my_1.A2/patch.20.Com.my_1.A2.obb"}}},
        // A feature module with its config split, ids as on the device.
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}, {"file": "f.apk", "id": "camera"},
                            {"file": "fx.apk", "id": "camera.config.x86"}, {"file": "fa.apk", "id": "camera.config.arm64_v8a"}]})",
         {"a.apk", "f.apk", "fx.apk", "fa.apk"}, {"a.apk", "f.apk", "fa.apk"}, {}},
        // Entries as the archive lists them, with backslashes.
        {R"({"split_apks": [{"file": "apks/a.apk", "id": "base"}]})", {"apks\\a.apk"}, {"apks\\a.apk"}, {}},
    };
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromXapk(c.manifest, c.entries, phone);
        EXPECT_EQ(choice.failure, std::nullopt) << c.manifest;
        EXPECT_EQ(choice.value.apks, c.apks) << c.manifest;
        std::vector<std::pair<std::string, std::string>> expansions;
        // Turns the expansions into entry and install-path pairs so that EXPECT_EQ can compare
        // them with the expected list.
        for (const auto& e : choice.value.expansions) expansions.emplace_back(e.entry, e.installPath);
        EXPECT_EQ(expansions, c.expansions) << c.manifest;
    }
}

// Entries of split_apks without an id are placed by their file names.
TEST(ChooseFromXapk, PlacesApksWithoutAnIdByTheirFileNames) {
    struct {
        const char* splitApks;
        Strings entries;
        Strings apks;
    } cases[] = {
        {R"([{"file": "com.example.game.apk"}, {"file": "config.arm64_v8a.apk"}, {"file": "config.x86.apk"},
             {"file": "config.xxhdpi.apk"}, {"file": "config.mdpi.apk"}, {"file": "config.de.apk"}])",
         {"com.example.game.apk", "config.arm64_v8a.apk", "config.x86.apk", "config.xxhdpi.apk", "config.mdpi.apk",
          "config.de.apk"},
         {"com.example.game.apk", "config.arm64_v8a.apk", "config.xxhdpi.apk", "config.de.apk"}},
        // Device file names, in any case; the one main APK is the base even under another name.
        {R"([{"file": "Game.apk"}, {"file": "split_config.ARM64_V8A.apk"}, {"file": "split_camera.apk"},
             {"file": "split_camera.config.de.apk"}])",
         {"Game.apk", "split_config.ARM64_V8A.apk", "split_camera.apk", "split_camera.config.de.apk"},
         {"Game.apk", "split_config.ARM64_V8A.apk", "split_camera.apk", "split_camera.config.de.apk"}},
        // Ids where given; the package's own name is the base.
        {R"([{"file": "extras.apk", "id": "extras"}, {"file": "com.example.game.apk"}, {"file": "base.apk", "id": "config.de"}])",
         {"extras.apk", "com.example.game.apk", "base.apk"}, {"com.example.game.apk", "base.apk", "extras.apk"}},
    };
    for (const auto& c : cases) {
        // Every case shares the package name com.example.game, which is how the third case
        // recognises its base.
        std::string manifest = std::string(R"({"package_name": "com.example.game", "split_apks": )") + c.splitApks + "}";
        Result<BundleChoice> choice = chooseFromXapk(manifest, c.entries, phone);
        EXPECT_EQ(choice.failure, std::nullopt) << c.splitApks;
        EXPECT_EQ(choice.value.apks, c.apks) << c.splitApks;
    }
    // Two main APKs without an id, neither named as the package: no telling which is the app.
    Result<BundleChoice> choice = chooseFromXapk(R"({"split_apks": [{"file": "a.apk"}, {"file": "b.apk"}]})",
                                                 {"a.apk", "b.apk"}, phone);
    // This manifest has no package_name, so neither unnamed APK can be taken as the base.
    EXPECT_EQ(choice.failure, "The bundle holds no base APK, so there is no app to install.");
}

TEST(ChooseFromXapk, RefusesWithAPlainReason) {
    // Some cases below name files that are missing from these entries.
    const Strings two{"a.apk", "b.apk", "x.obb"};
    struct {
        std::string manifest;
        Strings entries;
        const char* error;
    } cases[] = {
        {"{\"split_apks\": [", two, "The bundle's manifest.json is not valid JSON, so the bundle cannot be read."},
        {"[1, 2]", two, "The bundle's manifest.json is not valid JSON, so the bundle cannot be read."},
        {"", two, "The bundle's manifest.json is not valid JSON, so the bundle cannot be read."},
        {"{\"name\": \"\xff\"}", two, "The bundle's manifest.json is not valid JSON, so the bundle cannot be read."},
        {R"({"split_apks": {"file": "a.apk"}})", two, "The bundle's manifest.json has a split_apks that is not a list."},
        {R"({"split_apks": ["a.apk"]})", two,
         "The bundle's manifest.json has an entry in split_apks that is not an object."},
        {R"({"split_apks": [{"id": "base"}]})", two, "The bundle's manifest.json lists a split APK without a file name."},
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}, {"file": "c.apk", "id": "config.de"}]})", two,
         "The bundle's manifest.json names c.apk, but the bundle does not hold it."},
        {R"({"split_apks": []})", two, "The bundle holds no base APK, so there is no app to install."},
        {R"({"package_name": "a"})", {"x.obb"}, "The bundle holds no base APK, so there is no app to install."},
        {R"({"package_name": "a"})", two,
         "The bundle's manifest.json lists no split_apks, and the bundle holds several APKs (a.apk, b.apk); it cannot "
         "tell which one is the app."},
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}, {"file": "b.apk", "id": "base"}]})", two,
         "The bundle holds two base APKs (a.apk and b.apk); it cannot tell which one is the app."},
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}, {"file": "b.apk", "id": "config.de"},
                            {"file": "x.obb", "id": "config.de"}]})",
         two,
         "The bundle holds two APKs for the split \"config.de\" (b.apk and x.obb); it cannot tell which one belongs "
         "to the app."},
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}, {"file": "a.apk", "id": "config.de"}]})", two,
         "The bundle gives a.apk as the file of two splits (\"\" and \"config.de\"); it cannot tell which one it "
         "is."},
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}, {"file": "b.apk", "id": "config.x86"}]})", two,
         "This app has native code for x86 only; the device supports arm64-v8a, armeabi-v7a."},
        {R"({"package_name": "com.a", 
          "split_apks": [{"file": "a.apk", "id": "base"}], "expansions": [{"file": "y.obb", "install_path": "y"}]})",
         two, "The bundle's manifest.json names y.obb, but the bundle does not hold it."},
        {R"({"split_apks": [{"file": "a.apk", "id": "base"}], "expansions": {"file": "x.obb"}})", two,
         "The bundle's manifest.json has an expansions that is not a list."},
        {R"({"package_name": "com.a", 
          "split_apks": [{"file": "a.apk", "id": "base"}], "expansions": [3]})", two,
         "The bundle's manifest.json has an entry in expansions that is not an object."},
        {R"({"package_name": "com.a", 
          "split_apks": [{"file": "a.apk", "id": "base"}], "expansions": [{"install_path": "x"}]})", two,
         "The bundle's manifest.json lists an expansion file without a file name."},
    };
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromXapk(c.manifest, c.entries, phone);
        EXPECT_EQ(choice.failure, c.error) << c.manifest;
        // A refusal leaves both lists empty, so nothing from a rejected bundle is installed.
        EXPECT_TRUE(choice.value.apks.empty()) << c.manifest;
        EXPECT_TRUE(choice.value.expansions.empty()) << c.manifest;
    }
}

// Concatenates text count times; a count of 0 gives "".
std::string repeated(const std::string& text, size_t count) {
    std::string all;
    for (size_t i = 0; i < count; ++i) all += text;
    return all;
}

// The parser builds whatever the text describes: a text nested deeper, or
// holding more values, than any manifest is refused before it is parsed.
// Brackets and commas in strings are no part of the shape.
TEST(ChooseFromXapk, RefusesAManifestOfAShapeNoBundleHasBeforeParsingIt) {
    // splits also closes the outer object, so each accepted manifest ends with a valid base entry.
    const std::string splits = R"("split_apks": [{"file": "a.apk", "id": "base"}]})";
    const std::string deep = "The bundle's manifest.json is nested too deeply to be a bundle's table of contents "
                             "(more than 64 levels), so the bundle is refused.";
    const std::string many = "The bundle's manifest.json holds too many values to be a bundle's table of contents "
                             "(more than 262144), so the bundle is refused.";
    struct {
        std::string manifest;
        std::optional<std::string> error;
    } cases[] = {
        {"{\"x\": " + repeated("[", 63) + repeated("]", 63) + ", " + splits, std::nullopt},
        {"{\"x\": " + repeated("[", 64) + repeated("]", 64) + ", " + splits, deep},
        {repeated("[", 100000) + repeated("]", 100000), deep},
        {repeated("{\"a\":", 15 << 10), deep},
        {"{\"x\": \"" + repeated("[{,", 300000) + "\\\"[\", " + splits, std::nullopt},
        {"{\"x\": [" + repeated("0,", 200000) + "0], " + splits, std::nullopt},
        {"{\"x\": [" + repeated("0,", 300000) + "0], " + splits, many},
        {"[" + repeated("[],", 100000) + "[]]", many},
    };
    // Every case offers only a.apk, so a manifest that is accepted yields exactly that file.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseFromXapk(c.manifest, {"a.apk"}, phone);
        // Only the first 80 characters are printed, so the manifests of hundreds of thousands of
        // characters do not flood the output.
        EXPECT_EQ(choice.failure, c.error) << c.manifest.substr(0, 80);
        EXPECT_EQ(choice.value.apks, c.error ? Strings{} : Strings{"a.apk"});
    }
}

TEST(ChooseFromXapk, PutsGameDataOnlyIntoTheAppsObbFolder) {
    // Each path breaks the rule in one way: it points outside the folder or is absolute, climbs up
    // with .., uses a subfolder, backslashes, a leading ./ or the wrong case, uses another folder
    // or package, has an empty or non-numeric version, a wrong prefix or an extra extension, or
    // names only the folder.
    const char* paths[] = {"DCIM/Camera/IMG_0001.jpg",
                           "/sdcard/Android/obb/com.a/main.1.com.a.obb",
                           "../Android/obb/com.a/main.1.com.a.obb",
                           "Android/obb/com.a/../../../DCIM/main.1.com.a.obb",
                           "Android/obb/com.a/sub/main.1.com.a.obb",
                           "Android\\obb\\com.a\\main.1.com.a.obb",
                           "./Android/obb/com.a/main.1.com.a.obb",
                           "android/obb/com.a/main.1.com.a.obb",
                           "Android/data/com.a/main.1.com.a.obb",
                           "Android/obb/com.b/main.1.com.b.obb",
                           "Android/obb/com.a/main.1.com.b.obb",
                           "Android/obb/com.a/main..com.a.obb",
                           "Android/obb/com.a/main.1x.com.a.obb",
                           "Android/obb/com.a/extra.1.com.a.obb",
                           "Android/obb/com.a/main.1.com.a.obb.jpg",
                           "Android/obb/com.a/"};
    for (const char* path : paths) {
        std::string jsonPath;  // JSON doubles backslashes
        // Doubles each backslash so that the JSON reader gives the path back exactly as listed.
        for (const char* c = path; *c; ++c) jsonPath += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        std::string manifest = R"({"package_name": "com.a", "split_apks": [{"file": "a.apk", "id": "base"}],
            "expansions": [{"file": "x.obb", "install_path": ")" + jsonPath + "\"}]}";
        Result<BundleChoice> choice = chooseFromXapk(manifest, {"a.apk", "x.obb"}, phone);
        // The error quotes the path as it was given and names the one allowed folder and the two
        // allowed file-name forms.
        EXPECT_EQ(choice.failure, "The bundle's manifest.json would put x.obb at " + std::string(path) +
                                      "; game data goes only into Android/obb/com.a/, as main.<version>.com.a.obb or "
                                      "patch.<version>.com.a.obb.");
        EXPECT_TRUE(choice.value.apks.empty());
    }
}

TEST(ChooseFromXapk, RefusesGameDataOfAPackageNameAndroidWouldNotGive) {
    // Each name fails in one way: it is empty, has a single segment or an empty segment, has a
    // leading or trailing dot, has a segment starting with a digit, climbs with .., contains a
    // space, or contains a non-ASCII letter.
    const char* names[] = {"", "a", "com..a", "com.a.", ".com.a", "1com.a", "com.1a", "com.a/../..", "com.a b",
                           "com.\u00e4"};
    for (const char* name : names) {
        std::string manifest = R"({"package_name": ")" + std::string(name) + R"(",
            "split_apks": [{"file": "a.apk", "id": "base"}], "expansions": [{"file": "x.obb"}]})";
        Result<BundleChoice> choice = chooseFromXapk(manifest, {"a.apk", "x.obb"}, phone);
        // ASSERT stops this case before *choice.failure is read when no failure was returned.
        ASSERT_TRUE(choice.failure) << name;
        EXPECT_NE(choice.failure->find("which is no Android package name"), std::string::npos) << *choice.failure;
    }
    // Without game data the package name plays no part.
    EXPECT_EQ(chooseFromXapk(R"({"package_name": "a b", "split_apks": [{"file": "a.apk", "id": "base"}]})",
                             {"a.apk"}, phone)
                  .failure,
              std::nullopt);
}

}  // namespace
