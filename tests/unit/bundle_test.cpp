// The bundle route: list the bundle, ask the device, choose, unpack into a
// private folder and install, then copy an .xapk's game data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_runner.h"
#include "installer/bundle.h"
#include "platform/platform.h"
#include "tools/archive.h"

namespace {

using Strings = std::vector<std::string>;

const Target phone;
const InstallOptions noOptions;
const std::string arm64Phone = "[ro.product.cpu.abilist]: [arm64-v8a]\n[ro.build.version.sdk]: [33]\n"
                               "[persist.sys.locale]: [de-DE]\n";
// What the device prints for deviceDescriptionCommand: getprop, then the
// other questions' answers, each after a separator line.
std::string described(const std::string& props, const std::string& wmDensity = "",
                      const std::string& surfaceFlinger = "") {
    std::string separator = std::string(kDescriptionSeparator) + "\n";
    return props + separator + "config: mcc262-mnc1-de-rDE,fr-rFR-ldltr-v33\n" + separator + "de-DE,fr-FR\n" +
           separator + "feature:reqGlEsVersion=0x30002\n" + separator + wmDensity + separator + surfaceFlinger;
}

const Strings saiEntries{"base.apk", "split_config.arm64_v8a.apk", "split_config.x86.apk", "split_config.mdpi.apk",
                         "split_config.xxhdpi.apk", "icon.png"};

// A bundle file on disk: the route looks at its first bytes itself.
struct BundleFile {
    BundleFile(const std::string& name, const std::string& bytes) : file{platform::pathIn(folder, name), name} {
        std::ofstream(file.path, std::ios::binary) << bytes;
    }
    ~BundleFile() { platform::removeFolder(folder); }

    std::string folder = platform::makeTemporaryFolder();
    FileArgument file;  // shown as typed: its name
    const std::string& path = file.path;
};

// 7-Zip's technical listing of the entries.
std::string listing(const Strings& entries) {
    std::string text = "Path = bundle\nType = zip\n\n----------\n";
    for (const std::string& entry : entries) text += "Path = " + entry + "\nSize = 1\n\n";
    return text;
}

// What "7za x" does: the entries it is given that files holds appear in the
// -o folder, which is noted in unpackedIn.
FakeRunner::Answer unpacking(std::map<std::string, std::string> files, std::string& unpackedIn, int status = 0) {
    return {status, "", [files, &unpackedIn](const std::string& command) {
                size_t start = command.find("-o") + 2;
                unpackedIn = command.substr(start, command.find_first_of("'\"", start) - start);
                for (const auto& [name, bytes] : files) {
                    if (command.find(platform::quote(name)) != std::string::npos)
                        std::ofstream(platform::pathIn(unpackedIn, name), std::ios::binary) << bytes;
                }
            }};
}

Strings inFolder(const std::string& folder, const Strings& entries) {
    Strings paths;
    for (const std::string& entry : entries) paths.push_back(platform::pathIn(folder, entry));
    return paths;
}

TEST(BundleRoute, InstallsTheApksThatFitTheDeviceInOneSession) {
    struct { int status; std::string answer; std::string explained; } cases[] = {
        {0, "Success\n", ""},
        {1, "adb: failed to finalize session\n", ""},
        // A code that adb names is explained under its line.
        {1, "adb: failed to finalize session\nFailure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n",
         "The phone does not have enough free space for this app. Delete apps or files on the phone and try again.\n"},
    };
    for (const auto& c : cases) {
        BundleFile bundle("app.apks", "PK\x03\x04");
        std::string unpackedIn;
        FakeRunner tools;
        tools.answer("7za l", {0, listing(saiEntries)})
            .answer("getprop", {0, described(arm64Phone, "Physical density: 420\n")})
            .answer("7za x", unpacking({}, unpackedIn))
            .answer("install-multiple", {c.status, c.answer});
        DeviceRun run{tools, phone};
        EXPECT_EQ(installBundle(run, bundle.file, Route::Apks, noOptions), c.status == 0);
        Strings chosen{"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk"};
        EXPECT_EQ(tools.calls, (Strings{entryListCommand(bundle.path), deviceDescriptionCommand(phone),
                                        extractCommand(bundle.path, unpackedIn, chosen),
                                        installMultipleCommand(phone, inFolder(unpackedIn, chosen), noOptions)}));
        EXPECT_EQ(tools.said, "Installing bundle: app.apks\nInstalling base.apk, split_config.arm64_v8a.apk, "
                              "split_config.xxhdpi.apk\n" + c.answer + c.explained);
        EXPECT_EQ(run.counters.apkCount, c.status == 0 ? 1 : 0);
        EXPECT_FALSE(std::filesystem::exists(unpackedIn)) << "the private folder is left behind";
    }
}

// The device is asked once per batch, and what it cannot answer gets the
// fallback: here the French split though the properties say German only,
// and the texture fallback since SurfaceFlinger did not answer.
TEST(BundleRoute, AsksTheDeviceOnceForAllItsBundles) {
    const Strings entries{"base.apk", "split_config.de.apk", "split_config.fr.apk", "split_config.astc.apk",
                          "split_config.other_tcf.apk"};
    FakeRunner tools;
    std::string unpackedIn;
    tools.answer("7za l", {0, listing(entries)})
        .answer("getprop", {0, described(arm64Phone, "", "Can't find service: SurfaceFlinger\n")})
        .answer("7za x", unpacking({}, unpackedIn));
    DeviceRun run{tools, phone};
    for (const char* name : {"one.apks", "two.apks"}) {
        BundleFile bundle(name, "PK\x03\x04");
        EXPECT_TRUE(installBundle(run, bundle.file, Route::Apks, noOptions));
        Strings chosen{"base.apk", "split_config.de.apk", "split_config.fr.apk", "split_config.other_tcf.apk"};
        EXPECT_EQ(tools.calls.back(), installMultipleCommand(phone, inFolder(unpackedIn, chosen), noOptions));
    }
    EXPECT_EQ(std::count(tools.calls.begin(), tools.calls.end(), deviceDescriptionCommand(phone)), 1);
    EXPECT_EQ(run.counters.apkCount, 2);
}

TEST(BundleRoute, GivesADeviceBeforeAndroid5ItsOneApkByPlainInstall) {
    BundleFile bundle("app.apks", "PK\x03\x04");
    std::string unpackedIn;
    FakeRunner tools;
    tools.answer("7za l", {0, listing({"base.apk"})})
        .answer("getprop", {0, "[ro.product.cpu.abi]: [armeabi-v7a]\n[ro.build.version.sdk]: [19]\n"
                               "[ro.sf.lcd_density]: [240]\n"})
        .answer("7za x", unpacking({}, unpackedIn));
    DeviceRun run{tools, phone};
    EXPECT_TRUE(installBundle(run, bundle.file, Route::Apks, noOptions));
    EXPECT_EQ(tools.calls.back(), apkCommand(phone, platform::pathIn(unpackedIn, "base.apk"), noOptions));
}

TEST(BundleRoute, CopiesAnXapksGameDataAfterTheApp) {
    const std::string obb = "Android/obb/com.game/main.1.com.game.obb";
    const std::string manifest = R"({"split_apks": [{"file": "game.apk", "id": "base"}],
                                     "expansions": [{"file": ")" + obb + R"(", "install_path": ")" + obb + R"("}]})";
    for (int pushStatus : {0, 1}) {
        BundleFile bundle("game.xapk", "PK\x03\x04");
        std::string unpackedIn;
        FakeRunner tools;
        tools.answer("7za l", {0, listing({"manifest.json", "game.apk", obb})})
            .answer("getprop", {0, described(arm64Phone + "[ro.sf.lcd_density]: [440]\n")})
            .answer("7za x", unpacking({{"manifest.json", manifest}}, unpackedIn))
            .answer(" push ", {pushStatus});
        DeviceRun run{tools, phone};
        EXPECT_EQ(installBundle(run, bundle.file, Route::Xapk, noOptions), pushStatus == 0);
        std::string target = "/sdcard/" + obb;
        EXPECT_EQ(Strings(tools.calls.end() - 4, tools.calls.end()),
                  (Strings{extractCommand(bundle.path, unpackedIn, {"game.apk", obb}),
                           installMultipleCommand(phone, inFolder(unpackedIn, {"game.apk"}), noOptions),
                           makeFolderCommand(phone, "/sdcard/Android/obb/com.game"),
                           pushCommand(phone, platform::pathIn(unpackedIn, obb), target)}));
        std::string said = "Installing game.apk\nCopying game data to " + target + "\n";
        if (pushStatus != 0) said += "Failed to copy the game data " + obb + " to the device.\n";
        EXPECT_EQ(tools.said.substr(tools.said.find("Installing game.apk")), said);
        EXPECT_EQ(run.counters.apkCount, 1);
    }
}

TEST(BundleRoute, SaysWhyNothingWasInstalled) {
    std::string unpackedIn;
    struct Case {
        const char* name;
        const char* bytes;
        std::vector<std::pair<std::string, FakeRunner::Answer>> answers;
        std::string reason;
        size_t calls;  // commands run before it gave up
    } cases[] = {
        {"app.apks", "\x7f" "ELF", {}, "This bundle is not a ZIP archive, so it cannot be read.", 0},
        {"app.apkm", "\x00\x01\x02\x03",
         {},
         "This .apkm bundle is encrypted: open it with the APKMirror Installer app first (or convert it to a plain "
         "bundle there), then install what it gives.",
         0},
        {"app.apks", "PK\x03\x04", {{"7za l", {2}}}, "Could not read the bundle with 7za (exit status 2).", 1},
        {"app.apks", "PK\x03\x04", {{"7za l", {0, "Path = app.apks\n----------\n"}}},
         "Could not read the bundle with 7za (exit status 0).", 1},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(saiEntries)}}, {"getprop", {1}}},
         "Could not ask the device for its properties (adb shell getprop failed), so the APKs that fit it cannot be "
         "chosen.",
         2},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing({"split_config.de.apk"})}}, {"getprop", {0, arm64Phone}}},
         "The bundle holds no base APK, so there is no app to install.", 2},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing({"toc.pb", "base.apk"})}}, {"getprop", {0, arm64Phone}}, {"7za x", {2}}},
         "Could not read toc.pb from the bundle.", 3},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(saiEntries)}}, {"getprop", {0, arm64Phone}}, {"7za x", unpacking({}, unpackedIn, 2)}},
         "Could not unpack the APKs from the bundle with 7za.", 3},
    };
    for (const Case& c : cases) {
        BundleFile bundle(c.name, std::string(c.bytes, 4));
        FakeRunner tools;
        for (const auto& [part, answer] : c.answers) tools.answer(part, answer);
        DeviceRun run{tools, phone};
        Route route = routeOf(c.name);
        EXPECT_FALSE(installBundle(run, bundle.file, route, noOptions)) << c.reason;
        EXPECT_EQ(tools.said, "Installing bundle: " + std::string(c.name) + "\n" + c.reason + "\n");
        EXPECT_EQ(tools.calls.size(), c.calls) << c.reason;
        EXPECT_EQ(run.counters.apkCount, 0) << c.reason;
    }
}

TEST(BundleRoute, NamesAMissing7za) {
    BundleFile bundle("app.apks", "PK\x03\x04");
    FakeRunner tools;
    tools.answer("7za l", {platform::kNotStarted});
    DeviceRun run{tools, phone};
    EXPECT_FALSE(installBundle(run, bundle.file, Route::Apks, noOptions));
    std::string expected = "Installing bundle: app.apks\nCannot read the bundle app.apks: 7za was not found.";
    EXPECT_EQ(tools.said.rfind(expected, 0), 0u) << tools.said;
}

}  // namespace
