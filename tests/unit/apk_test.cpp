#include <gtest/gtest.h>

#include "axml_writer.h"
#include "fake_runner.h"
#include "installer/apk.h"
#include "platform/platform.h"
#include "tools/archive.h"
#include "tools/shell_words.h"

namespace {

const Target wifi{"10.0.0.2:5555"};
const FileArgument app{"/home/u/dl/a b.apk", "a b.apk"};
const ToolCall manifestRead = entryContentCommand(app.path, "AndroidManifest.xml");
const std::string signedElsewhere =
    "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Existing package com.example.app signatures do not match newer "
    "version; ignoring!]\n";

TEST(ApkRoute, InstallsWithAdbAndCountsTheCommand) {
    struct { const char* what; int status; std::string output; bool installed; } cases[] = {
        {"installed", 0, "Performing Streamed Install\nSuccess\n", true},
        // adb says why, with no code to explain; the command still counts.
        {"refused", 1, "adb: failed to install a b.apk: closed\n", false},
    };
    const InstallOptions options{true, false, "10"};
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answer("install", {c.status, c.output});
        DeviceRun run{tools, tools, tools, wifi};
        // The tools get the full path; the user reads the name as typed.
        FileOutcome done = installApk(run, app, {options});
        EXPECT_EQ(!done.failed, c.installed) << c.what;
        // Nothing more is read: a plain install costs one process.
        EXPECT_EQ(tools.calls, Calls{apkCommand(wifi, app.path, options)}) << c.what;
        EXPECT_EQ(tools.said, "Installing APK: a b.apk\n" + c.output) << c.what;
        EXPECT_EQ(done.counted.apkCount, 1) << c.what;
    }
}

TEST(ApkRoute, ExplainsARefusalUnderAdbsLineReadingOnlyWhatItsCodeNeeds) {
    ToolCall listing = entryListCommand(app.path);
    listing.errors = Errors::Dropped;
    struct {
        const char* what;
        FakeRunner::Answer install;
        Calls reads;  // after the install
        const char* says;
    } cases[] = {
        {"no space: the size comes from the file", {1, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n"}, {},
         "The phone does not have enough free space for this app."},
        {"another signature: which app, from the manifest", {1, signedElsewhere}, {manifestRead},
         "The installed com.example.app is signed with a different key"},
        {"no matching ABI: the APK's and the phone's",
         {1, "Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]\n"},
         {listing, deviceDescriptionCommand(wifi)},
         "built for x86_64, which the phone's processor (arm64-v8a, armeabi-v7a) cannot run"},
        // Without the shell protocol adb answers 0 whatever pm printed.
        {"an old phone's status 0",
         {0, "Performing Push Install\nFailure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #30 (current "
             "version is #23)]\n"},
         {manifestRead}, "This app needs Android 11 (API 30) or newer, and the phone has Android 6.0 (API 23)."},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answer("install", c.install)
            .answer("AndroidManifest.xml", {0, axml::manifest({"com.example.app", 42, "1.2.3", 30, 34}).bytes()})
            .answer("7za l", {0, "Path = lib/x86_64/libgame.so\nFolder = -\n\nPath = lib\nFolder = +\n"})
            .answer(deviceDescriptionCommand(wifi), {0, "[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a]\n"});
        DeviceRun run{tools, tools, tools, wifi};
        EXPECT_TRUE(installApk(run, app, {}).failed) << c.what;
        Calls reads(tools.calls.begin() + 1, tools.calls.end());
        EXPECT_EQ(reads, c.reads) << c.what;
        EXPECT_EQ(tools.said.rfind("Installing APK: a b.apk\n" + c.install.output, 0), 0u) << tools.said;
        EXPECT_NE(tools.said.find(c.says), std::string::npos) << tools.said;
        EXPECT_EQ(tools.said.back(), '\n');
    }
}

// The phone's copy of the installed app, saved before a removal: a pull
// leaves its bytes where it is told to.
const std::string installedPath = "/data/app/~~a/com.example.app-b/base.apk";
FakeRunner::Answer pulled() {
    return {0, "1 file pulled\n", [](const ToolCall& call, std::string&) {
                (void)platform::writeFile(call.words.back(), "APK!");
            }};
}

// The calls of a route but those that save the installed app first.
Calls withoutTheSave(const Calls& calls) {
    Calls kept;
    for (const ToolCall& call : calls) {
        std::string words = shownAsTyped(call.words);
        bool saving = words.find(" pm path ") != std::string::npos || words.find(" stat ") != std::string::npos ||
                      words.find(" pull ") != std::string::npos || words.find("removed") != std::string::npos;
        if (!saving) kept.push_back(call);
    }
    return kept;
}

// The user's data folder in a temporary one, for as long as a test runs.
class DataFolderSet {
public:
    DataFolderSet() : folder_(platform::makeTemporaryFolder().value) {
        // putenv keeps the strings themselves in the environment on POSIX.
        static std::string xdg, local;
        xdg = "XDG_DATA_HOME=" + folder_, local = "LOCALAPPDATA=" + folder_;
        putenv(xdg.data());
        putenv(local.data());
    }
    ~DataFolderSet() { platform::removeTemporaryFolder(folder_); }

private:
    std::string folder_;
};

TEST(ApkRoute, RemovesTheInstalledAppOnlyWhenThatIsTheFixAndItIsWanted) {
    DataFolderSet data;
    const ToolCall install = apkCommand(wifi, app.path);
    const ToolCall uninstall = uninstallCommand(wifi, "com.example.app");
    const std::string manifest = axml::manifest().bytes();
    const std::string downgrade =
        "Failure [INSTALL_FAILED_VERSION_DOWNGRADE: Downgrade detected: Update version code 1 is older than current "
        "42]\n";
    struct {
        const char* what;
        std::string refusal;
        Removal removal;
        std::string manifest;
        FakeRunner::Answer removed;
        Calls calls;
        bool installed;
        bool kept;  // for the question after the run
        const char* says;
        std::deque<std::string> typed = {};  // at the question, when asked
    } cases[] = {
        {"--replace", signedElsewhere, Removal::Replace, manifest, {0, "Success\n"},
         {install, manifestRead, uninstall, install}, true, false,
         "Removing com.example.app, then installing a b.apk again.\n"},
        {"--replace, an older version", downgrade, Removal::Replace, manifest, {0, "Success\n"},
         {install, manifestRead, uninstall, install}, true, false, "is a newer version than this APK"},
        {"--replace, the removal refused", signedElsewhere, Removal::Replace, manifest,
         {1, "Failure [DELETE_FAILED_INTERNAL_ERROR]\n"}, {install, manifestRead, uninstall}, false, false,
         "Could not remove the installed com.example.app, so a b.apk is not installed."},
        {"--replace, but which app is not known", signedElsewhere, Removal::Replace, "", {0}, {install, manifestRead},
         false, false, "The installed app is signed"},
        {"no console: --replace is named", signedElsewhere, Removal::Offer, manifest, {0}, {install, manifestRead},
         false, false, "run again with --replace to remove the installed app first"},
        {"several devices: kept for after the run", downgrade, Removal::Later, manifest, {0}, {install, manifestRead},
         false, true, "remove the installed app first (its data on the phone is deleted)."},
        {"one device on a console: asked, yes", signedElsewhere, Removal::Ask, manifest, {0, "Success\n"},
         {install, manifestRead, uninstall, install}, true, false,
         "Remove the installed com.example.app (its data on the phone is deleted) and install this one? [y/N] ",
         {"yes"}},
        {"asked, no", signedElsewhere, Removal::Ask, manifest, {0}, {install, manifestRead}, false, false,
         "and install this one? [y/N] ", {"n"}},
        {"asked, and the input ends", signedElsewhere, Removal::Ask, manifest, {0}, {install, manifestRead}, false,
         false, "and install this one? [y/N] \n"},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answerOnce(install, {1, c.refusal})
            .answer("AndroidManifest.xml", {0, c.manifest})
            .answer(uninstall, c.removed)
            .answer(install, {0, "Success\n"})
            .answer("pm path", {0, "package:" + installedPath + "\n"})
            .answer("stat", {0, "4 -rw-r--r-- " + installedPath + "\n"})
            .answer("pull", pulled());
        tools.typed = c.typed;
        DeviceRun run{tools, tools, tools, wifi};
        FileOutcome done = installApk(run, app, {{}, c.removal});
        EXPECT_EQ(!done.failed, c.installed) << c.what;
        EXPECT_EQ(withoutTheSave(tools.calls), c.calls) << c.what;
        EXPECT_NE(tools.said.find(c.says), std::string::npos) << c.what << "\n" << tools.said;
        EXPECT_EQ(tools.said.find("--replace"), c.removal == Removal::Offer ? tools.said.find("--replace") : std::string::npos)
            << c.what;
        ASSERT_EQ(done.refusal.has_value(), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(done.refusal->apk.path, app.path);
            EXPECT_EQ(done.refusal->package, "com.example.app");
            EXPECT_EQ(done.refusal->code, "INSTALL_FAILED_VERSION_DOWNGRADE");
        }
        EXPECT_EQ(done.counted.apkCount, 1) << c.what;
    }
}

// A removal whose answer was lost is asked after every half second, for 10 s
// at most, and no longer once the phone has let the app go.
TEST(ApkRoute, ALostRemovalIsWaitedForTenSecondsAtMost) {
    const ToolCall probe = packagePathCommand(wifi, "com.example.app", "");
    struct {
        const char* what;
        int heldFor;  // probes that still find the app; -1: every one
        bool gone;
        size_t probes;
        int64_t waited;
    } cases[] = {
        {"gone at once", 0, true, 1, 0},
        {"gone after two probes", 2, true, 3, 1000},
        {"gone at the last probe", 20, true, 21, 10000},
        {"never gone", -1, false, 21, 10000},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        for (int i = 0; i < c.heldFor; ++i) tools.answerOnce(probe, {0, "package:/data/app/base.apk\n"});
        if (c.heldFor < 0) tools.answer(probe, {0, "package:/data/app/base.apk\n"});
        DeviceRun run{tools, tools, tools, wifi};
        EXPECT_EQ(goneFromPhone(run, "com.example.app", ""), c.gone) << c.what;
        EXPECT_EQ(tools.calls, Calls(c.probes, probe)) << c.what;
        EXPECT_EQ(tools.now, c.waited) << c.what;
    }
}

}  // namespace
