// The module route: detection by the archive's listing, staging, the root
// managers, and the push that a ZIP takes otherwise.
#include <gtest/gtest.h>

#include "fake_runner.h"
#include "installer/module.h"
#include "platform/platform.h"
#include "tools/archive.h"

namespace {

// 7-Zip's technical listing of entries, as (path, folder) pairs.
std::string listing(const std::vector<std::pair<std::string, bool>>& entries) {
    // Each entry becomes a block of Path, Folder ("+" for a folder, "-" otherwise), a fixed Size
    // and Encrypted, with a blank line between blocks. For example, {"module.prop", false} gives
    // "Path = module.prop\nFolder = -\nSize = 5\nEncrypted = -\n\n".
    std::string text;
    for (const auto& [path, folder] : entries)
        text += "Path = " + path + "\nFolder = " + (folder ? "+" : "-") + "\nSize = 5\nEncrypted = -\n\n";
    return text;
}

// From the cases: an id has at least two characters and starts with a letter, then takes letters,
// digits, '.', '-' and '_'. Spaces, slashes, quotes, ';' and bytes outside ASCII are refused.
TEST(ModuleId, IsOneTheManagersTakeAndSafeOnACommandLine) {
    struct { const char* id; bool valid; } cases[] = {
        {"zygisk_lsposed", true}, {"a.b-c_9", true}, {"ab", true},
        {"a", false}, {"", false}, {"9lives", false}, {"_x", false}, {"../x", false}, {"a b", false},
        {"a;reboot", false}, {"a'b", false}, {"a/b", false}, {"caf\xC3\xA9", false},
    };
    // Streaming the id names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(isModuleId(c.id), c.valid) << c.id;
}

// Only a non-folder entry named exactly "module.prop" at the root counts. The match is
// case-sensitive, and either slash marks a subfolder. Status 2 from 7za means NotFound, while
// platform::kNotStarted alone gives SevenZipMissing.
TEST(ModuleProp, CountsOnlyTheFileAtTheArchivesRoot) {
    struct Case {
        const char* what;
        FakeRunner::Answer listing;
        EntrySearch expected;
    } cases[] = {
        {"at the root", {0, listing({{"META-INF", true}, {"module.prop", false}})}, EntrySearch::Found},
        {"in a subfolder", {0, listing({{"sub/module.prop", false}, {"sub\\module.prop", false}})},
         EntrySearch::NotFound},
        {"a folder of that name", {0, listing({{"module.prop", true}, {"module.prop/x", false}})},
         EntrySearch::NotFound},
        {"names that hold it", {0, listing({{"old-module.prop.bak", false}, {"Module.Prop", false}})},
         EntrySearch::NotFound},
        {"no archive 7za can read", {2}, EntrySearch::NotFound},
        {"7za missing", {platform::kNotStarted}, EntrySearch::SevenZipMissing},
    };
    for (const Case& c : cases) {
        FakeRunner tools;
        tools.answer("7za l", c.listing);
        EXPECT_EQ(findModuleProp(tools, "m.zip"), c.expected) << c.what;
        // Whatever the answer, the listing is the only tool call made.
        EXPECT_EQ(tools.calls, Calls{entryListCommand("m.zip")}) << c.what;
    }
}

// The tools get the path; the user reads the name as typed.
const std::string zipPath = platform::pathIn("dl", "m.zip");
// Commands must use zipPath, and messages must use the typed "m.zip"; the expected outputs below
// check both.
const FileArgument zip{zipPath, "m.zip"};
const Target phone;
const std::string moduleListing = listing({{"module.prop", false}});
// The indexes follow the probe order the expected calls show: Magisk, then APatch, then KernelSU.
const RootManager& magisk = rootManagers()[0];
const RootManager& apatch = rootManagers()[1];
const RootManager& kernelSu = rootManagers()[2];

// The default answer to readId carries CRLF line ends and a trailing space after "test.mod", yet
// every check and message uses "test.mod", so the id is trimmed. Answers of "-V" reach all three
// probes at once. Status 1 means no manager and the ZIP is pushed. Status 127 adds the Superuser
// hint and still pushes. Status 13 stops after the Magisk probe with nothing pushed.
TEST(ModuleRoute, StagesTheArchiveAndInstallsItWithTheFirstManagerThatAnswers) {
    const ToolCall push = filePushCommand(phone, zipPath, "m.zip");
    const std::string staged = "Pushing ZIP: m.zip\n";
    const std::string pushed = "Pushing File to /SDcard:m.zip.\n";
    const ToolCall readId = entryContentCommand(zipPath, "module.prop");
    // module.prop under modules_update is tested first. The update mark under modules is asked
    // only when that test fails, as the second case shows.
    const ToolCall filesStaged = rootFileTestCommand(phone, "/data/adb/modules_update/test.mod/module.prop");
    const ToolCall updateMarked = rootFileTestCommand(phone, "/data/adb/modules/test.mod/update");
    const std::string active = "Module test.mod installed: active after a reboot.\n";
    const std::string grantShell = "grant root to Shell (com.android.shell) in the root manager's app";
    struct Case {
        const char* what;
        std::vector<std::pair<FakeRunner::Match, FakeRunner::Answer>> answers;
        Calls calls;
        bool installed;
        std::string said;
        // The expected zip, file and module counts in the FileOutcome.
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
         {{"-V", {1}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          probeCommand(phone, apatch), probeCommand(phone, kernelSu), push},
         true, staged + "Magisk, APatch and KernelSU are not installed on the device.\n" + pushed, 0, 1, 0},
        // KernelSU and APatch hide su until the shell is granted: the shell finds none.
        {"su not found: pushed, and the setting named",
         {{"-V", {127}}},
         {stagingRemovalCommand(phone), stagingPushCommand(phone, zipPath), probeCommand(phone, magisk),
          probeCommand(phone, apatch), probeCommand(phone, kernelSu), push},
         true,
         staged + "Magisk, APatch and KernelSU are not installed on the device.\nadb's shell found no su. If the "
                  "device is rooted with KernelSU or APatch, " + grantShell + ", under Superuser, then try again.\n" +
             pushed,
         0, 1, 0},
        {"su denied by Magisk: no other probe, nothing pushed",
         {{"-V", {13}}},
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
    // The case's own answers are set before the default module.prop text, and the invalid-id case
    // expects its own readId answer to be the one used. Its first id line is refused, so no file
    // test follows even though a valid id comes later.
    for (const Case& c : cases) {
        FakeRunner tools;
        tools.answer(entryListCommand(zipPath), {0, moduleListing});
        for (const auto& [part, answer] : c.answers) tools.answer(part, answer);
        tools.answer(readId, {0, "name=Test\r\nid=test.mod \r\nversion=1\r\n"});
        // The one FakeRunner fills every runner slot, so every call lands in one ordered list.
        DeviceRun run{tools, tools, tools, phone};
        FileOutcome done = installModule(run, zip, "/sdcard/");
        EXPECT_EQ(!done.failed, c.installed) << c.what;
        Calls calls = c.calls;
        // The listing is always the first call, so it is prepended here instead of being written
        // into each case.
        calls.insert(calls.begin(), entryListCommand(zipPath));
        EXPECT_EQ(tools.calls, calls) << c.what;
        EXPECT_EQ(tools.said, c.said) << c.what;
        EXPECT_EQ(done.counted.zipCount, c.zips) << c.what;
        EXPECT_EQ(done.counted.fileCount, c.files) << c.what;
        // The invalid-id case still counts one installed module, though nothing checked it.
        EXPECT_EQ(done.moduleInstalled ? 1 : 0, c.modules) << c.what;
    }
}

// A ZIP without module.prop at its root, even one whose name holds "module.prop", and a file 7za
// cannot open (status 2) are both pushed as ordinary files, not failures.
TEST(ModuleRoute, PushesAZipThatHoldsNoModule) {
    struct { const char* zip; FakeRunner::Answer listing; } cases[] = {
        {"module.prop.zip", {0, listing({{"readme.txt", false}})}},
        // 7za ran, but the file is no archive it can read.
        {"m.zip", {2, "ERROR: m.zip : Can not open the file as archive\n"}},
    };
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answer("7za l", c.listing);
        DeviceRun run{tools, tools, tools, phone};
        FileOutcome done = installModule(run, {c.zip, c.zip}, "/sdcard/");
        EXPECT_FALSE(done.failed) << c.zip;
        // No staging and no probe: the listing, then the push.
        EXPECT_EQ(tools.calls, (Calls{entryListCommand(c.zip), filePushCommand(phone, c.zip, c.zip)})) << c.zip;
        EXPECT_EQ(done.counted.fileCount, 1) << c.zip;
    }
}

// platform::kNotStarted on the listing fails the install before any device command runs.
TEST(ModuleRoute, FailsWithoutTouchingTheDeviceWhen7zaCannotStart) {
    FakeRunner tools;
    tools.answer("7za l", {platform::kNotStarted});
    DeviceRun run{tools, tools, tools, phone};
    EXPECT_TRUE(installModule(run, zip, "/sdcard/").failed);
    EXPECT_EQ(tools.calls, Calls{entryListCommand(zipPath)});
    // rfind at position 0 returns 0 only when the text starts with the message, which names the
    // typed file.
    EXPECT_EQ(tools.said.rfind("Cannot tell whether m.zip is a root module: 7za was not found.", 0), 0u) << tools.said;
}

}  // namespace
