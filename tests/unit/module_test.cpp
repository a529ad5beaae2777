// The module route: detection by the archive's listing, staging, the root
// managers, and the push that a ZIP takes otherwise.
#include <gtest/gtest.h>

#include "fake_runner.h"
#include "installer/module.h"
#include "platform/platform.h"
#include "tools/archive.h"

namespace {

using Strings = std::vector<std::string>;

TEST(ModuleId, IsOneTheManagersTakeAndSafeOnACommandLine) {
    struct { const char* id; bool valid; } cases[] = {
        {"zygisk_lsposed", true}, {"a.b-c_9", true}, {"ab", true},
        {"a", false}, {"", false}, {"9lives", false}, {"_x", false}, {"../x", false}, {"a b", false},
        {"a;reboot", false}, {"a'b", false}, {"a/b", false}, {"caf\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isModuleId(c.id), c.valid) << c.id;
}

TEST(ListingLine, FindsTheEntryButNotTheArchivesOwnPath) {
    struct { const char* line; const char* path; bool holds; } cases[] = {
        {"2026-01-01 10:00:00 .....  5  5  module.prop", "m.zip", true},
        {"2026-01-01 10:00:00 .....  5  5  sub/module.prop", "m.zip", true},
        {"2026-01-01 10:00:00 .....  5  5  module.prop.bak", "m.zip", true},
        {"2026-01-01 10:00:00 .....  5  5  Module.Prop", "m.zip", false},
        {"Listing archive: /tmp/module.prop/m.zip", "/tmp/module.prop/m.zip", false},
        {"Path = module.prop.zip", "module.prop.zip", false},
        {"ERROR: x/module.prop.zip : x/module.prop.zip", "x/module.prop.zip", false},
        // Taking the path out must not join text into a new hit.
        {"modulem.zip.prop", "m.zip", false},
        {"", "m.zip", false},
    };
    for (const auto& c : cases) EXPECT_EQ(listingLineHolds(c.line, "module.prop", c.path), c.holds) << c.line;
}

TEST(ListingLine, ReadsLongLinesWhole) {
    std::string line(1020, 'x');
    line += "module.prop";  // across where a fixed-size read would cut it
    EXPECT_TRUE(listingLineHolds(line, "module.prop", "m.zip"));
}

// The tools get the path; the user reads the name as typed.
const std::string zipPath = platform::pathIn("dl", "m.zip");
const FileArgument zip{zipPath, "m.zip"};
const Target phone;
const std::string moduleListing = "Listing archive: " + zipPath + "\n--\nPath = " + zipPath + "\n\n"
                                  "2026-01-01 10:00:00 .....  5  5  module.prop\n";
const RootManager& magisk = rootManagers()[0];
const RootManager& apatch = rootManagers()[1];
const RootManager& kernelSu = rootManagers()[2];

TEST(ModuleRoute, StagesTheArchiveAndInstallsItWithTheFirstManagerThatAnswers) {
    const std::string push = sdcardPushCommand(phone, zipPath, "m.zip");
    const std::string staged = "Pushing ZIP: m.zip\n";
    const std::string pushed = "Pushing File to /SDcard:m.zip.\n";
    const std::string readId = entryContentCommand(zipPath, "module.prop");
    const std::string filesStaged = rootFileTestCommand(phone, "/data/adb/modules_update/test.mod/module.prop");
    const std::string updateMarked = rootFileTestCommand(phone, "/data/adb/modules/test.mod/update");
    const std::string active = "Module test.mod installed: active after a reboot.\n";
    const std::string grantShell = "grant root to Shell (com.android.shell) in the root manager's app";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, FakeRunner::Answer>> answers;
        Strings calls;
        bool installed;
        std::string said;
        int zips, files, modules;
    } cases[] = {
        {"Magisk",
         {},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          moduleInstallCommand(phone, magisk), readId, filesStaged},
         true, staged + "\nMagisk Found!\n" + active, 1, 0, 1},
        {"APatch after Magisk, the update mark without the files",
         {{probeCommand(phone, magisk), {1}}, {filesStaged, {1}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          probeCommand(phone, apatch), moduleInstallCommand(phone, apatch), readId, filesStaged, updateMarked},
         true, staged + "\nAPatch Found!\n" + active, 1, 0, 1},
        {"KernelSU last, its install failing",
         {{probeCommand(phone, magisk), {1}}, {probeCommand(phone, apatch), {1}},
          {moduleInstallCommand(phone, kernelSu), {1, "error: not a module\n"}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          probeCommand(phone, apatch), probeCommand(phone, kernelSu), moduleInstallCommand(phone, kernelSu)},
         false, staged + "\nKernelSU Found!\nerror: not a module\n", 1, 0, 0},
        {"success reported, nothing staged",
         {{filesStaged, {1}}, {updateMarked, {1}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          moduleInstallCommand(phone, magisk), readId, filesStaged, updateMarked},
         false,
         staged + "\nMagisk Found!\nThe root manager reported success, but the module test.mod is not on the device "
                  "(nothing in /data/adb/modules_update/test.mod/). Install it from the root manager's app.\n",
         1, 0, 0},
        // Nothing of it may reach the device's command line.
        {"an id that no manager takes: not checked",
         {{readId, {0, "name=x\nid=../../x; reboot\nid=test.mod\n"}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          moduleInstallCommand(phone, magisk), readId},
         true,
         staged + "\nMagisk Found!\nWhether the module is in place cannot be checked: its module.prop names no valid "
                  "id.\n",
         1, 0, 1},
        {"no manager: pushed instead",
         {{" -V ", {1}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          probeCommand(phone, apatch), probeCommand(phone, kernelSu), push},
         true, staged + "Magisk, APatch and KernelSU are not installed on the device.\n" + pushed, 0, 1, 0},
        // KernelSU and APatch hide su until the shell is granted: the shell finds none.
        {"su not found: pushed, and the setting named",
         {{" -V ", {127}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          probeCommand(phone, apatch), probeCommand(phone, kernelSu), push},
         true,
         staged + "Magisk, APatch and KernelSU are not installed on the device.\nadb's shell found no su. If the "
                  "device is rooted with KernelSU or APatch, " + grantShell + ", under Superuser, then try again.\n" +
             pushed,
         0, 1, 0},
        {"su denied by Magisk: no other probe, nothing pushed",
         {{" -V ", {13}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk)},
         false,
         staged + "The root manager refused root to adb's shell (su: Permission denied), so the module is not "
                  "installed. To install it, " + grantShell + ", under Superuser (in Magisk you may instead set "
                  "Superuser access to \"Apps and ADB\"), then try again.\n",
         0, 0, 0},
        // Whatever lies at the staging path then is not this archive.
        {"staging failed: no probe, pushed, failed",
         {{stagingPushCommand(phone, zipPath), {1}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), push},
         false, staged + "Failed to copy the module archive to the device.\n" + pushed, 0, 1, 0},
    };
    for (const Case& c : cases) {
        FakeRunner tools;
        tools.answer(listingCommand(zipPath), {0, moduleListing});
        for (const auto& [part, answer] : c.answers) tools.answer(part, answer);
        tools.answer(readId, {0, "name=Test\r\nid=test.mod \r\nversion=1\r\n"});
        DeviceRun run{tools, phone};
        EXPECT_EQ(installModule(run, zip, "/sdcard/"), c.installed) << c.what;
        Strings calls = c.calls;
        calls.insert(calls.begin(), listingCommand(zipPath));
        EXPECT_EQ(tools.calls, calls) << c.what;
        EXPECT_EQ(tools.said, c.said) << c.what;
        EXPECT_EQ(run.counters.zipCount, c.zips) << c.what;
        EXPECT_EQ(run.counters.fileCount, c.files) << c.what;
        EXPECT_EQ(run.modulesInstalled, c.modules) << c.what;
    }
}

TEST(ModuleRoute, PushesAZipThatHoldsNoModule) {
    struct { const char* zip; FakeRunner::Answer listing; } cases[] = {
        {"module.prop.zip", {0, "Listing archive: module.prop.zip\n--\nPath = module.prop.zip\nType = zip\n\n"
                                "2026-01-01 10:00:00 .....  5  5  readme.txt\n"}},
        // 7za ran, but the file is no archive it can read.
        {"m.zip", {2, "ERROR: m.zip : Can not open the file as archive\n"}},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answer("7za l", c.listing);
        DeviceRun run{tools, phone};
        EXPECT_TRUE(installModule(run, {c.zip, c.zip}, "/sdcard/")) << c.zip;
        EXPECT_EQ(tools.calls, (Strings{listingCommand(c.zip), sdcardPushCommand(phone, c.zip, c.zip)})) << c.zip;
        EXPECT_EQ(run.counters.fileCount, 1) << c.zip;
    }
}

TEST(ModuleRoute, FailsWithoutTouchingTheDeviceWhen7zaCannotStart) {
    FakeRunner tools;
    tools.answer("7za l", {platform::kNotStarted});
    DeviceRun run{tools, phone};
    EXPECT_FALSE(installModule(run, zip, "/sdcard/"));
    EXPECT_EQ(tools.calls, Strings{listingCommand(zipPath)});
    EXPECT_EQ(tools.said.rfind("Error: Failed to execute command\n"
                               "Cannot tell whether m.zip is a root module: 7za was not found.",
                               0),
              0u)
        << tools.said;
}

}  // namespace
