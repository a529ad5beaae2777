// The bundle route: list the bundle, ask the device, choose, take each
// chosen entry out to a file of its own number in a private folder and
// install, then copy an .xapk's game data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "fake_runner.h"
#include "installer/bundle.h"
#include "platform/platform.h"
#include "tools/archive.h"

namespace {

using Strings = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;  // entry name, bytes, in the archive's order

// A default Target: each command is built for it, so the expected calls compare equal to the ones
// the route builds.
const Target phone;
const InstallOptions noOptions;
// getprop's "[key]: [value]" lines with one ABI, SDK 33 and a German locale; there is no density
// property, so density comes only from a wm answer or stays unknown.
const std::string arm64Phone = "[ro.product.cpu.abilist]: [arm64-v8a]\n[ro.build.version.sdk]: [33]\n"
                               "[persist.sys.locale]: [de-DE]\n";
// What the device prints for deviceDescriptionCommand: getprop, then the
// other questions' answers, each after a separator line.
std::string described(const std::string& props, const std::string& wmDensity = "",
                      const std::string& surfaceFlinger = "") {
    // Each section ends with its own separator line, so an empty wmDensity or surfaceFlinger
    // leaves that section empty but keeps every later answer in its place.
    std::string separator = std::string(kDescriptionSeparator) + "\n";
    return props + separator + "config: mcc262-mnc1-de-rDE,fr-rFR-ldltr-v33\n" + separator + "de-DE,fr-FR\n" +
           separator + "feature:reqGlEsVersion=0x30002\n" + separator + wmDensity + separator + surfaceFlinger;
}

// Each fake APK's bytes are "apk:" plus its entry name, so a file's content shows which entry it
// was cut from.
Files apks(const Strings& names) {
    Files files;
    for (const std::string& name : names) files.emplace_back(name, "apk:" + name);
    return files;
}

// For arm64Phone at 420 dpi the choice is base, arm64_v8a and xxhdpi (480, 60 away, against mdpi
// at 260 away); icon.png is never chosen.
const Files saiFiles = apks({"base.apk", "split_config.arm64_v8a.apk", "split_config.x86.apk",
                             "split_config.mdpi.apk", "split_config.xxhdpi.apk", "icon.png"});

// A bundle file on disk: the route looks at its first bytes itself.
struct BundleFile {
    // The bundle is written into its own temporary folder; the four bytes given are all the route
    // sniffs, since the listing itself is faked.
    BundleFile(const std::string& name, const std::string& bytes) : file{platform::pathIn(folder, name), name} {
        std::ofstream(file.path, std::ios::binary) << bytes;
    }
    // Removing the folder on destruction gives each loop iteration a clean bundle.
    ~BundleFile() { platform::removeTemporaryFolder(folder); }

    // Declared before file, so it is built before file's initializer passes it to pathIn;
    // reordering the members would hand pathIn a string not yet constructed.
    std::string folder = platform::makeTemporaryFolder().value;
    FileArgument file;  // shown as typed: its name
    const std::string& path = file.path;
};

// 7-Zip's technical listing of the files.
std::string listing(const Files& files, bool encrypted = false) {
    // Size is each entry's byte count; the route later cuts 7-Zip's single output stream by these
    // sizes, so a listed size larger than what is written makes that entry fail.
    std::string text;
    for (const auto& [name, bytes] : files) {
        text += "Path = " + name + "\nFolder = -\nSize = " + std::to_string(bytes.size()) +
                "\nEncrypted = " + (encrypted ? "+" : "-") + "\n\n";
    }
    return text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What "7za e -so" does: every entry that the list file names (one a
// line, quoted) goes to standard output, in the archive's order, which is
// that of files. The list file's folder is noted in unpackedIn, each entry
// named in taken.
FakeRunner::Answer sevenZip(const Files& files, std::string& unpackedIn, Strings& taken, int status = 0) {
    // The last word is the list file with one leading character (7-Zip's @ before a list file),
    // which is dropped to get its path.
    return {status, "", [files, &unpackedIn, &taken](const ToolCall& call, std::string& output) {
                std::string list = call.words.back().substr(1);
                // The folder is cut at the last separator of either kind, so the test can find the
                // private folder on any platform.
                unpackedIn = list.substr(0, list.find_last_of("/\\"));
                Strings named = linesOf(readText(list));
                for (const std::string& line : named) {
                    // Every line of the list file must be wrapped in double quotes.
                    EXPECT_EQ(line.substr(0, 1) + line.substr(line.size() - 1), "\"\"") << line;
                    taken.push_back(line.substr(1, line.size() - 2));
                }
                // Output follows the archive's order, not the list's, and holds only the entries
                // the list names; a name missing from files writes nothing.
                for (const auto& [name, bytes] : files) {
                    if (std::find(named.begin(), named.end(), "\"" + name + "\"") != named.end()) output += bytes;
                }
            }};
}

// The APK files of the install, in the order given, and their bytes then.
FakeRunner::Answer installing(Files& installed, int status = 0, std::string output = "") {
    // Every word ending in ".apk" is read at call time, because the private folder is gone once
    // the route returns; files are keyed by their base name.
    return {status, output, [&installed](const ToolCall& call, std::string&) {
                for (const std::string& path : call.words) {
                    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".apk") == 0)
                        installed.emplace_back(path.substr(path.find_last_of("/\\") + 1), readText(path));
                }
            }};
}

// The route names its private files by number, so "<folder>/0.apk" is the first chosen APK.
std::string numbered(const std::string& folder, size_t number, const char* extension) {
    return platform::pathIn(folder, std::to_string(number) + extension);
}

TEST(BundleRoute, InstallsTheApksThatFitTheDeviceInOneSession) {
    // The adb answer is echoed as said; a known failure code adds the explanation after it.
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
        Strings taken;
        Files installed;
        FakeRunner tools;
        // Answers are keyed by text from the command they serve.
        tools.answer("7za l", {0, listing(saiFiles)})
            .answer(deviceDescriptionCommand(phone), {0, described(arm64Phone, "Physical density: 420\n")})
            .answer("7za e", sevenZip(saiFiles, unpackedIn, taken))
            .answer("install-multiple", installing(installed, c.status, c.answer));
        // One FakeRunner plays all three roles, so every call and every message lands in one
        // record.
        DeviceRun run{tools, tools, tools, phone};
        FileOutcome done = installBundle(run, bundle.file, Route::Apks, noOptions);
        // The install's exit status alone decides failure here.
        EXPECT_EQ(!done.failed, c.status == 0);
        Strings chosen{"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk"};
        std::string list = numbered(unpackedIn, 0, ".list");
        Strings apkFiles{numbered(unpackedIn, 0, ".apk"), numbered(unpackedIn, 1, ".apk"),
                         numbered(unpackedIn, 2, ".apk")};
        // All of them in one 7-Zip run.
        EXPECT_EQ(tools.calls, (Calls{entryListCommand(bundle.path), deviceDescriptionCommand(phone),
                                        readEntryCommand(bundle.path, list),
                                        installMultipleCommand(phone, apkFiles, noOptions)}));
        EXPECT_EQ(taken, chosen);
        EXPECT_EQ(installed, (Files{{"0.apk", "apk:base.apk"}, {"1.apk", "apk:split_config.arm64_v8a.apk"},
                                    {"2.apk", "apk:split_config.xxhdpi.apk"}}));
        EXPECT_EQ(tools.said, "Installing bundle: app.apks\nInstalling base.apk, split_config.arm64_v8a.apk, "
                              "split_config.xxhdpi.apk\n" + c.answer + c.explained);
        // A successful bundle counts as one app, not as its three APKs.
        EXPECT_EQ(done.counted.apkCount, c.status == 0 ? 1 : 0);
        // The private folder must be gone after a failed install as well as after a successful
        // one.
        EXPECT_FALSE(std::filesystem::exists(unpackedIn)) << "the private folder is left behind";
    }
}

// Entry names carrying path climbs, shell syntax, quotes and a terminal escape must reach the
// tools only as numbered files, never as words.
TEST(BundleRoute, NeverPutsANameFromTheArchiveOnACommandLine) {
    BundleFile bundle("app.apks", "PK\x03\x04");
    const Files files = apks({"../../../home/user/base.apk", "split_$(reboot);touch CANARY;.apk",
                              "it's \"x86\"\x1b[2J/split_config.x86.apk"});
    std::string unpackedIn;
    Strings taken;
    Files installed;
    FakeRunner tools;
    tools.answer("7za l", {0, listing(files)})
        .answer(deviceDescriptionCommand(phone), {0, "[ro.product.cpu.abilist]: [x86]\n[ro.build.version.sdk]: [33]\n"})
        .answer("7za e", sevenZip(files, unpackedIn, taken))
        .answer("install-multiple", installing(installed));
    DeviceRun run{tools, tools, tools, phone};
    EXPECT_FALSE(installBundle(run, bundle.file, Route::Apks, noOptions).failed);
    EXPECT_EQ(installed.size(), 3u);
    // Every word of every call is checked, the list file argument included.
    for (const ToolCall& call : tools.calls) {
        for (const std::string& word : call.words) {
            for (const char* part : {"home", "reboot", "CANARY", "x86\""})
                EXPECT_EQ(word.find(part), std::string::npos) << word;
        }
    }
    // Shown, each control character as '?'.
    EXPECT_NE(tools.said.find("it's \"x86\"?[2J/split_config.x86.apk"), std::string::npos) << tools.said;
}

// The device is asked once per batch, and what it cannot answer gets the
// fallback: here the French split though the properties say German only,
// and the texture fallback since SurfaceFlinger did not answer.
TEST(BundleRoute, AsksTheDeviceOnceForAllItsBundles) {
    // Two language splits and two texture splits; with SurfaceFlinger unable to answer, only
    // other_tcf of the texture pair is expected.
    const Strings entries{"base.apk", "split_config.de.apk", "split_config.fr.apk", "split_config.astc.apk",
                          "split_config.other_tcf.apk"};
    const Files files = apks(entries);
    FakeRunner tools;
    std::string unpackedIn;
    Strings taken;
    tools.answer("7za l", {0, listing(files)})
        .answer(deviceDescriptionCommand(phone), {0, described(arm64Phone, "", "Can't find service: SurfaceFlinger\n")})
        .answer("7za e", sevenZip(files, unpackedIn, taken));
    DeviceRun run{tools, tools, tools, phone};
    // Both bundles share one DeviceRun, which keeps the device's answers between them.
    for (const char* name : {"one.apks", "two.apks"}) {
        BundleFile bundle(name, "PK\x03\x04");
        // sevenZip appends to taken, so it is cleared for each bundle.
        taken.clear();
        EXPECT_FALSE(installBundle(run, bundle.file, Route::Apks, noOptions).failed);
        EXPECT_EQ(taken,
                  (Strings{"base.apk", "split_config.de.apk", "split_config.fr.apk", "split_config.other_tcf.apk"}));
        Strings apkFiles;
        for (size_t i = 0; i < taken.size(); ++i) apkFiles.push_back(numbered(unpackedIn, i, ".apk"));
        EXPECT_EQ(tools.calls.back(), installMultipleCommand(phone, apkFiles, noOptions));
    }
    // The description command appears once across both installs.
    EXPECT_EQ(std::count(tools.calls.begin(), tools.calls.end(), deviceDescriptionCommand(phone)), 1);
}

// At SDK 19 the properties give ro.product.cpu.abi instead of the ABI list, and density comes from
// ro.sf.lcd_density.
TEST(BundleRoute, GivesADeviceBeforeAndroid5ItsOneApkByPlainInstall) {
    BundleFile bundle("app.apks", "PK\x03\x04");
    std::string unpackedIn;
    Strings taken;
    FakeRunner tools;
    tools.answer("7za l", {0, listing(apks({"base.apk"}))})
        .answer(deviceDescriptionCommand(phone), {0, "[ro.product.cpu.abi]: [armeabi-v7a]\n[ro.build.version.sdk]: [19]\n"
                               "[ro.sf.lcd_density]: [240]\n"})
        .answer("7za e", sevenZip(apks({"base.apk"}), unpackedIn, taken));
    DeviceRun run{tools, tools, tools, phone};
    EXPECT_FALSE(installBundle(run, bundle.file, Route::Apks, noOptions).failed);
    // A lone APK on such a device goes by apkCommand, not install-multiple.
    EXPECT_EQ(tools.calls.back(), apkCommand(phone, numbered(unpackedIn, 0, ".apk"), noOptions));
}

// An .xapk's manifest names its APKs and its expansions; an expansion is pushed to its
// install_path under /sdcard after the install.
TEST(BundleRoute, CopiesAnXapksGameDataAfterTheApp) {
    const std::string obb = "Android/obb/com.game/main.1.com.game.obb";
    const std::string manifest = R"({"package_name": "com.game", "split_apks": [{"file": "game.apk", "id": "base"}],
                                     "expansions": [{"file": ")" + obb + R"(", "install_path": ")" + obb + R"("}]})";
    const Files files{{"manifest.json", manifest}, {"game.apk", "apk:game"}, {obb, "game data"}};
    // The push is run once succeeding and once failing.
    for (int pushStatus : {0, 1}) {
        BundleFile bundle("game.xapk", "PK\x03\x04");
        std::string unpackedIn;
        Strings taken;
        FakeRunner tools;
        tools.answer("7za l", {0, listing(files)})
            .answer(deviceDescriptionCommand(phone), {0, described(arm64Phone + "[ro.sf.lcd_density]: [440]\n")})
            .answer("7za e", sevenZip(files, unpackedIn, taken))
            .answer("push", {pushStatus});
        DeviceRun run{tools, tools, tools, phone};
        FileOutcome done = installBundle(run, bundle.file, Route::Xapk, noOptions);
        // A failed push fails the file even though the app was installed.
        EXPECT_EQ(!done.failed, pushStatus == 0);
        std::string target = "/sdcard/" + obb, list = numbered(unpackedIn, 0, ".list");
        // taken gathers both 7-Zip runs: manifest.json from the first, then game.apk and the obb
        // from the second.
        EXPECT_EQ(taken, (Strings{"manifest.json", "game.apk", obb}));
        // Both reads reuse 0.list; the single APK still goes by install-multiple, and the obb's
        // folder is made before the push.
        EXPECT_EQ(Calls(tools.calls.end() - 5, tools.calls.end()),
                  (Calls{readEntryCommand(bundle.path, list), readEntryCommand(bundle.path, list),
                           installMultipleCommand(phone, {numbered(unpackedIn, 0, ".apk")}, noOptions),
                           makeFolderCommand(phone, "/sdcard/Android/obb/com.game"),
                           pushCommand(phone, numbered(unpackedIn, 0, ".obb"), target)}));
        std::string said = "Installing game.apk\nCopying game data to " + target + "\n";
        if (pushStatus != 0) said += "Failed to copy the game data " + obb + " to the device.\n";
        EXPECT_EQ(tools.said.substr(tools.said.find("Installing game.apk")), said);
        // The app counts as installed whether or not the game data was copied.
        EXPECT_EQ(done.counted.apkCount, 1);
    }
}

// One 7-Zip run writes every chosen entry, in the archive's order; each is
// cut by its listed size into the file of its number, an empty one too, and
// an entry that two files want goes into both.
TEST(BundleRoute, CutsOneRunOfTheChosenEntriesIntoTheirFiles) {
    // The expansion's file is game.apk itself, so one entry is wanted both as the base APK and as
    // the game data.
    const std::string obb = "Android/obb/com.game/main.1.com.game.obb";
    const std::string manifest = R"({"package_name": "com.game", "split_apks": [{"file": "game.apk", "id": "base"},
        {"file": "config.arm64_v8a.apk", "id": "config.arm64_v8a"}, {"file": "config.de.apk", "id": "config.de"}],
        "expansions": [{"file": "game.apk", "install_path": ")" + obb + R"("}]})";
    // config.de.apk is empty and comes first in the archive, so the cut must give a zero-length
    // file without shifting the entries after it.
    const Files files{{"config.de.apk", ""},
                      {"manifest.json", manifest},
                      {"config.arm64_v8a.apk", "apk:arm64"},
                      {"icon.png", "png"},
                      {"game.apk", "apk:game"}};
    BundleFile bundle("game.xapk", "PK\x03\x04");
    std::string unpackedIn;
    Strings taken;
    Files installed;
    std::string pushed;
    FakeRunner tools;
    tools.answer("7za l", {0, listing(files)})
        .answer(deviceDescriptionCommand(phone), {0, described(arm64Phone)})
        .answer("7za e", sevenZip(files, unpackedIn, taken))
        .answer("install-multiple", installing(installed))
        .answer("push", {0, "", [&](const ToolCall& call, std::string&) { pushed = readText(call.words.end()[-2]); }});
    DeviceRun run{tools, tools, tools, phone};
    EXPECT_FALSE(installBundle(run, bundle.file, Route::Xapk, noOptions).failed) << tools.said;
    // After the manifest's own run, the chosen entries come in archive order, and icon.png is
    // never taken.
    EXPECT_EQ(taken, (Strings{"manifest.json", "config.de.apk", "config.arm64_v8a.apk", "game.apk"}));
    // The numbers follow the manifest's split_apks order (game, arm64, de), not the archive's, and
    // the empty APK is still installed.
    EXPECT_EQ(installed, (Files{{"0.apk", "apk:game"}, {"1.apk", "apk:arm64"}, {"2.apk", ""}}));
    // The pushed file holds game.apk's bytes: the one entry went into both files.
    EXPECT_EQ(pushed, "apk:game");
}

// Before anything is taken out, the install line is known to fit: a bundle
// of more APKs than it holds is refused without a 7-Zip run.
TEST(BundleRoute, ChecksTheInstallLineBeforeUnpackingAnything) {
    // A base and 999 splits, 1000 APKs for one install line.
    Files files = apks({"base.apk"});
    for (int i = 1; i < 1000; ++i) files.emplace_back("split_m" + std::to_string(i) + ".apk", "apk");
    // A temporary folder of a long name: 1000 of its files on one line are
    // too many for POSIX's 128 KiB, as for Windows' 32 767 characters.
    std::string longFolder = platform::pathIn(platform::makeTemporaryFolder().value, std::string(150, 't'));
    // makeTemporaryFolder made only the parent, so the long-named child is created here.
    std::filesystem::create_directories(longFolder);
    // putenv keeps the string itself in the environment on POSIX: static,
    // so that it outlives the test.
    static std::string setting, before;
    setting = "TMPDIR=" + longFolder, before = "TMPDIR=" + platform::environmentVariable("TMPDIR");
    // With TMPDIR pointing there, the route's private folder, and so every APK path on the line,
    // is that long.
    putenv(setting.data());
    BundleFile bundle("app.apks", "PK\x03\x04");
    FakeRunner tools;
    tools.answer("7za l", {0, listing(files)}).answer(deviceDescriptionCommand(phone), {0, arm64Phone});
    DeviceRun run{tools, tools, tools, phone};
    EXPECT_TRUE(installBundle(run, bundle.file, Route::Apks, noOptions).failed);
    // TMPDIR is set back before any check can end the test early.
    putenv(before.data());
    // Dropping the separator and the 150 't's (151 characters) leaves the temporary folder made
    // above.
    platform::removeFolder(longFolder.substr(0, longFolder.size() - 151));
    // The message names the platform's own limit.
    EXPECT_EQ(tools.said, "Installing bundle: app.apks\nThe command line for app.apks would be longer than " +
                              std::string(platform::commandLineLimit()) + ": it has too many APKs for one install.\n");
    // Only the listing and the device were asked; no 7-Zip run took anything out.
    EXPECT_EQ(tools.calls, (Calls{entryListCommand(bundle.path), deviceDescriptionCommand(phone)}));
}

// The toc.pb case answers 17 MiB (17 << 20), just past the 16 MiB bound, so the route must stop
// reading there; each case also gives how many commands ran before it stopped.
TEST(BundleRoute, SaysWhyNothingWasInstalled) {
    std::string unpackedIn;
    Strings taken;
    // With toc.pb in the bundle, the route reads it with 7za e before it takes out the APKs.
    const Files tocSet{{"toc.pb", "\x0a\x00"}, {"base.apk", "apk"}};
    struct Case {
        const char* name;
        // Four bytes the route sniffs before any tool runs; the ELF literal is split so that \x7f
        // does not take the E as another hex digit.
        const char* bytes;
        std::vector<std::pair<FakeRunner::Match, FakeRunner::Answer>> answers;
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
        {"app.apks", "PK\x03\x04", {{"7za l", {0, "Path = lib\nFolder = +\n"}}},
         "Could not read the bundle with 7za (exit status 0).", 1},
        {"app.apks", "PK\x03\x04", {{"7za l", {0, listing(saiFiles, true)}}},
         "This bundle is protected by a password, so its APKs cannot be read. Unpack it with its password and "
         "install the APKs it holds.",
         1},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(saiFiles)}}, {deviceDescriptionCommand(phone), {1}}},
         "Could not ask the device for its properties (adb shell getprop failed), so the APKs that fit it cannot be "
         "chosen.",
         2},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(apks({"split_config.de.apk"}))}}, {deviceDescriptionCommand(phone), {0, arm64Phone}}},
         "The bundle holds no base APK, so there is no app to install.", 2},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(tocSet)}}, {deviceDescriptionCommand(phone), {0, arm64Phone}}, {"7za e", {2}}},
         "Could not read toc.pb from the bundle.", 3},
        // Read up to the bound, and no further.
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(tocSet)}}, {deviceDescriptionCommand(phone), {0, arm64Phone}}, {"7za e", {141, std::string(17 << 20, 'x')}}},
         "The bundle's toc.pb is too large to be a bundle's table of contents (more than 16 MiB), so the bundle is "
         "refused.",
         3},
        // 7-Zip wrote every entry, then found it damaged.
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(saiFiles)}}, {deviceDescriptionCommand(phone), {0, described(arm64Phone, "Physical density: 420\n")}},
          {"7za e", sevenZip(saiFiles, unpackedIn, taken, 2)}},
         "Could not unpack split_config.xxhdpi.apk from the bundle with 7za.", 3},
        // 7-Zip found no entry of that name, or wrote less than it listed.
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(saiFiles)}}, {deviceDescriptionCommand(phone), {0, arm64Phone}}, {"7za e", sevenZip({}, unpackedIn, taken)}},
         "Could not unpack base.apk from the bundle with 7za.", 3},
        {"app.apks", "PK\x03\x04",
         {{"7za l", {0, listing(saiFiles)}}, {deviceDescriptionCommand(phone), {0, described(arm64Phone, "Physical density: 420\n")}},
          {"7za e", sevenZip(apks({"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.ap"}),
                             unpackedIn, taken)}},
         "Could not unpack split_config.xxhdpi.apk from the bundle with 7za.", 3},
    };
    for (const Case& c : cases) {
        // The length 4 keeps the embedded zero byte that a plain C string would cut off.
        BundleFile bundle(c.name, std::string(c.bytes, 4));
        FakeRunner tools;
        for (const auto& [part, answer] : c.answers) tools.answer(part, answer);
        DeviceRun run{tools, tools, tools, phone};
        // The route follows the file name, so app.apkm takes the .apkm path.
        Route route = routeOf(c.name);
        FileOutcome done = installBundle(run, bundle.file, route, noOptions);
        EXPECT_TRUE(done.failed) << c.reason;
        EXPECT_EQ(tools.said, "Installing bundle: " + std::string(c.name) + "\n" + c.reason + "\n");
        EXPECT_EQ(tools.calls.size(), c.calls) << c.reason;
        // No refusal counts an installed app.
        EXPECT_EQ(done.counted.apkCount, 0) << c.reason;
        // unpackedIn is set only by cases that reach a sevenZip answer, and it keeps its value
        // into later cases; whenever set, that folder must be gone.
        EXPECT_TRUE(unpackedIn.empty() || !std::filesystem::exists(unpackedIn)) << c.reason;
    }
}

TEST(BundleRoute, NamesAMissing7za) {
    BundleFile bundle("app.apks", "PK\x03\x04");
    FakeRunner tools;
    // The fake answers with the status for a tool that could not be started.
    tools.answer("7za l", {platform::kNotStarted});
    DeviceRun run{tools, tools, tools, phone};
    EXPECT_TRUE(installBundle(run, bundle.file, Route::Apks, noOptions).failed);
    std::string expected = "Installing bundle: app.apks\nCannot read the bundle app.apks: 7za was not found.";
    // rfind with position 0 checks only that said starts with the expected text; what follows is
    // not checked.
    EXPECT_EQ(tools.said.rfind(expected, 0), 0u) << tools.said;
}

}  // namespace
