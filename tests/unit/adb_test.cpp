// The argument list each adb and fastboot call carries: one table, the same
// on every system.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tools/adb.h"
#include "tools/device_files.h"

namespace {

using Words = std::vector<std::string>;

const Target usb;
const Target wifi{"192.168.1.7:5555"};
const Target remote{"R58M", {"lab2", "5037"}};
const RootManager& magisk = rootManagers()[0];
const RootManager& apatch = rootManagers()[1];
const RootManager& kernelSu = rootManagers()[2];

struct Case {
    ToolCall call;
    Words words;
    Errors errors = Errors::Shown;
};

// Only the rules an argument list encodes: where -d, -s and a server stand,
// "--" before a name that looks like an option, the phone shell's quoting,
// and where each call's errors go.
TEST(Commands, KeepTheirRules) {
    const Case cases[] = {
        // The phone's shell reads the quotes: su runs the whole command.
        {moduleInstallCommand(usb, magisk),
         {"adb", "-d", "shell", "su", "-c", "'magisk --install-module /data/local/tmp/1.zip'"}},
        {rootFileTestCommand(usb, "/data/adb/modules/m.1/update"),
         {"adb", "-d", "shell", "su", "-c", "'test -f /data/adb/modules/m.1/update'"}},
        {makeFolderCommand(usb, "/sdcard/My Files"), {"adb", "-d", "shell", "mkdir", "-p", "'/sdcard/My Files'"}},
        {filePushCommand(usb, "b.jpg", "b.jpg", "/sdcard/Download"),
         {"adb", "-d", "push", "b.jpg", "/sdcard/Download/b.jpg"}},
        // A source that looks like an option comes after "--".
        {filePushCommand(usb, "-d.jpg", "-d.jpg"), {"adb", "-d", "push", "--", "-d.jpg", "/sdcard/-d.jpg"}},
        {stagingPushCommand(usb, "-m.zip"), {"adb", "-d", "push", "--", "-m.zip", "/data/local/tmp/1.zip"}},
        // A named device: -s in place of -d.
        {pushCommand(wifi, "-o.obb", "/sdcard/Android/obb/a/main.obb"),
         {"adb", "-s", "192.168.1.7:5555", "push", "--", "-o.obb", "/sdcard/Android/obb/a/main.obb"}},
        // Install options after "install", so that -d is never the device flag.
        {apkCommand(usb, "a.apk", {true, true, "10"}), {"adb", "-d", "install", "-g", "-d", "--user", "10", "a.apk"}},
        {installMultipleCommand(wifi, {"base.apk", "split.apk"}, {false, false, "", true}),
         {"adb", "-s", "192.168.1.7:5555", "install-multiple", "--bypass-low-target-sdk-block", "base.apk",
          "split.apk"}},
        // For that user only, as the install was.
        {uninstallCommand(usb, "a.b", "10"), {"adb", "-d", "uninstall", "--user", "10", "a.b"}},
        {packagePathCommand(usb, "a.b", "10"), {"adb", "-d", "shell", "pm", "path", "--user", "10", "a.b"}},
        // A named server's device: adb, the server, then the device.
        {devicesCommand(remote.server), {"adb", "-H", "lab2", "-P", "5037", "devices", "-l"}},
        {moduleInstallCommand(remote, kernelSu),
         {"adb", "-H", "lab2", "-P", "5037", "-s", "R58M", "shell", "su", "-c",
          "'ksud module install /data/local/tmp/1.zip'"}},
        // Files quoted for the phone's shell, whose complaints stay off the console.
        {pushIntoFolderCommand(usb, {"-a.jpg", "b c.jpg"}, 0, "/sdcard/").call,
         {"adb", "-d", "push", "--", "-a.jpg", "b c.jpg", "/sdcard/"}},
        // The folder ends with a slash: adb then never takes it for a file's new name.
        {pushIntoFolderCommand(remote, {"-a.jpg", "b c.jpg"}, 1, "/sdcard/My Files").call,
         {"adb", "-H", "lab2", "-P", "5037", "-s", "R58M", "push", "--", "b c.jpg", "/sdcard/My Files/"}},
        {fileSizesCommand(usb, {"/sdcard/-a.jpg", "/sdcard/it's.jpg"}, 0).call,
         {"adb", "-d", "shell", "stat", "-c", "'%s %A %n'", "'/sdcard/-a.jpg'", "'/sdcard/it'\\''s.jpg'"},
         Errors::Dropped},
        {fileHashesCommand(wifi, {"/sdcard/a"}, 0).call,
         {"adb", "-s", "192.168.1.7:5555", "shell", "sha256sum", "'/sdcard/a'"}, Errors::Dropped},
        // Wireless debugging: this computer's server, answers read with adb's errors.
        {pairCommand("192.168.1.7:37015", "123456"), {"adb", "pair", "192.168.1.7:37015", "123456"},
         Errors::WithOutput},
        {connectCommand("192.168.1.7:5555"), {"adb", "connect", "192.168.1.7:5555"}, Errors::WithOutput},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call.words, c.words);
        EXPECT_EQ(c.call.errors, c.errors) << testing::PrintToString(c.words);
    }
}

// A dry run asks a call marked as a question for real: never one that
// changes the phone, nor one through su, whose root manager would prompt.
TEST(Commands, OnlyQuestionsAreAskedByADryRun) {
    // What the phone holds before the batch, for --sync, is asked too.
    const ToolCall questions[] = {devicesCommand(), deviceDescriptionCommand(usb), apiLevelCommand(usb),
                                  packagePathCommand(usb, "a.b"), fileStatesCommand(usb, {"/sdcard/a"}, 0).call,
                                  installedPackagesCommand(usb)};
    for (const ToolCall& call : questions) EXPECT_TRUE(call.asks) << testing::PrintToString(call.words);
    const ToolCall others[] = {apkCommand(usb, "a.apk"),
                               installMultipleCommand(usb, {"a.apk"}, {}),
                               uninstallCommand(usb, "a.b"),
                               stagingRemovalCommand(usb),
                               stagingPushCommand(usb, "m.zip"),
                               probeCommand(usb, magisk),
                               moduleInstallCommand(usb, magisk),
                               rootFileTestCommand(usb, "/data/adb/modules/m/update"),
                               installedModuleCommand(usb, "m"),
                               filePushCommand(usb, "a", "a"),
                               pushCommand(usb, "a", "/sdcard/a"),
                               makeFolderCommand(usb, "/sdcard/x"),
                               rebootCommand(usb),
                               pushIntoFolderCommand(usb, {"a"}, 0, "/sdcard/").call,
                               // Asked after the pushes they check, which a dry run does not make.
                               fileSizesCommand(usb, {"/sdcard/a"}, 0).call,
                               fileHashesCommand(usb, {"/sdcard/a"}, 0).call,
                               pairCommand("192.168.1.7:37015", "123456"),
                               connectCommand("192.168.1.7:5555")};
    for (const ToolCall& call : others) EXPECT_FALSE(call.asks) << testing::PrintToString(call.words);
}

// The runner starts adb by its path in the tools folder, longer than the
// word "adb": a run of files packed to the last character still fits.
TEST(Commands, PackedToTheLimitFitAsTheToolIsStarted) {
    size_t limit = platform::longestPackedLine();
    std::string longPath(limit / 60, 'p');
    std::vector<std::string_view> paths(40, longPath);
    size_t used = 0;
    for (const std::string& word : pushIntoFolderCommand(usb, paths, 0, "/sdcard/").call.words)
        used += platform::argumentSize(word);
    std::string filler(limit - used, 'f');
    while (used + platform::argumentSize(filler) > limit) filler.pop_back();
    paths.push_back(filler);
    paths.push_back("next");
    CommandChunk chunk = pushIntoFolderCommand(usb, paths, 0, "/sdcard/");
    ASSERT_EQ(chunk.count, 41u);
    std::vector<std::string> started = chunk.call.words;
    started[0] = platform::toolPath(started[0]);
    EXPECT_TRUE(platform::fitsCommandLine(started));
}

// Files go in order, as many a call as the command line limit allows: each
// within it, and the next file would not have fitted.
TEST(Commands, OnManyFilesTakeAsManyAsTheLimitAllows) {
    size_t limit = platform::longestPackedLine();
    std::vector<std::string> paths;
    for (size_t i = 0; i < 200; ++i) paths.push_back(std::string(limit / 50 + i % 7, 'a' + i % 26) + std::to_string(i));
    paths.push_back(std::string(limit, 'x'));  // alone too long: it goes alone all the same
    paths.push_back("last");
    using Build = CommandChunk (*)(const std::vector<std::string>&, size_t);
    const Build builders[] = {
        [](const std::vector<std::string>& p, size_t first) {
            return pushIntoFolderCommand(usb, std::vector<std::string_view>(p.begin(), p.end()), first, "/sdcard/");
        },
        [](const std::vector<std::string>& p, size_t first) { return fileSizesCommand(usb, p, first); },
        [](const std::vector<std::string>& p, size_t first) { return fileHashesCommand(wifi, p, first); },
    };
    auto size = [](const Words& words) {
        size_t total = 0;
        for (const std::string& word : words) total += platform::argumentSize(word);
        return total;
    };
    for (Build build : builders) {
        std::vector<size_t> counts;
        for (size_t first = 0; first < paths.size();) {
            CommandChunk chunk = build(paths, first);
            ASSERT_GT(chunk.count, 0u);
            std::vector<std::string> carried(paths.begin() + first, paths.begin() + first + chunk.count);
            EXPECT_EQ(build(carried, 0).call, chunk.call);
            if (chunk.count > 1) {
                EXPECT_LE(size(chunk.call.words), limit);
                EXPECT_TRUE(platform::fitsCommandLine(chunk.call.words));
            }
            if (first + chunk.count < paths.size()) {
                carried.push_back(paths[first + chunk.count]);
                EXPECT_EQ(build(carried, 0).count, chunk.count) << "one more would have fitted";
            }
            counts.push_back(chunk.count);
            first += chunk.count;
        }
        EXPECT_GE(counts.size(), 4u);
        EXPECT_EQ(counts.end()[-2], 1u);  // the one too long for any call
    }
}

}  // namespace
