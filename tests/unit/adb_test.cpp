#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tools/adb.h"

namespace {

bool onWindows() { return platform::pathSeparator() == '\\'; }

struct Case {
    std::string actual;
    const char* posix;
    const char* windows;
};

const Target usb;
const Target wifi{"192.168.1.7:5555"};
const RootManager& magisk = rootManagers()[0];
const RootManager& apatch = rootManagers()[1];
const RootManager& kernelSu = rootManagers()[2];

TEST(Commands, AreTheToolsCommandLines) {
    const Case cases[] = {
        {apkCommand(usb, "C:\\dl\\app.apk"), "./adb -d install 'C:\\dl\\app.apk'", ".\\adb -d install \"C:\\dl\\app.apk\""},
        {stagingRemovalCommand(usb), "./adb -d shell rm /data/local/tmp/1.zip >/dev/null 2>&1",
         ".\\adb -d shell rm /data/local/tmp/1.zip >nul 2>nul"},
        {stagingPushCommand(usb, "m.zip"), "./adb -d push 'm.zip' /data/local/tmp/1.zip",
         ".\\adb -d push \"m.zip\" /data/local/tmp/1.zip"},
        {probeCommand(usb, magisk), "./adb -d shell su -c magisk -V >/dev/null 2>&1",
         ".\\adb -d shell su -c magisk -V >nul 2>nul"},
        {moduleInstallCommand(usb, magisk),
         "./adb -d shell su -c ''\\''magisk --install-module /data/local/tmp/1.zip'\\'''",
         ".\\adb -d shell su -c 'magisk --install-module /data/local/tmp/1.zip'"},
        {moduleInstallCommand(usb, apatch),
         "./adb -d shell su -c ''\\''apd module install /data/local/tmp/1.zip'\\'''",
         ".\\adb -d shell su -c 'apd module install /data/local/tmp/1.zip'"},
        {moduleInstallCommand(usb, kernelSu),
         "./adb -d shell su -c ''\\''ksud module install /data/local/tmp/1.zip'\\'''",
         ".\\adb -d shell su -c 'ksud module install /data/local/tmp/1.zip'"},
        {sdcardPushCommand(usb, "a b.jpg", "a b.jpg"), "./adb -d push 'a b.jpg' '/sdcard/a b.jpg'",
         ".\\adb.exe -d push \"a b.jpg\" \"/sdcard/a b.jpg\""},
        {adbVersionCommand(), "./adb version", ".\\adb version"},
        {devicesCommand(), "./adb devices -l", ".\\adb devices -l"},
        {rebootCommand(usb), "./adb -d reboot", ".\\adb -d reboot"},
        // A named device: -s in place of -d.
        {apkCommand(wifi, "a.apk"), "./adb -s '192.168.1.7:5555' install 'a.apk'",
         ".\\adb -s \"192.168.1.7:5555\" install \"a.apk\""},
        {stagingRemovalCommand(wifi), "./adb -s '192.168.1.7:5555' shell rm /data/local/tmp/1.zip >/dev/null 2>&1",
         ".\\adb -s \"192.168.1.7:5555\" shell rm /data/local/tmp/1.zip >nul 2>nul"},
        {probeCommand(wifi, kernelSu), "./adb -s '192.168.1.7:5555' shell su -c ksud -V >/dev/null 2>&1",
         ".\\adb -s \"192.168.1.7:5555\" shell su -c ksud -V >nul 2>nul"},
        {sdcardPushCommand(wifi, "b.jpg", "b.jpg"), "./adb -s '192.168.1.7:5555' push 'b.jpg' '/sdcard/b.jpg'",
         ".\\adb.exe -s \"192.168.1.7:5555\" push \"b.jpg\" \"/sdcard/b.jpg\""},
        // Install options after "install", so that -d is never the device flag.
        {apkCommand(usb, "a.apk", {true, true, "10"}), "./adb -d install -g -d --user 10 'a.apk'",
         ".\\adb -d install -g -d --user 10 \"a.apk\""},
        {installMultipleCommand(wifi, {"base.apk"}, {false, false, "", true}),
         "./adb -s '192.168.1.7:5555' install-multiple --bypass-low-target-sdk-block 'base.apk'",
         ".\\adb -s \"192.168.1.7:5555\" install-multiple --bypass-low-target-sdk-block \"base.apk\""},
        {uninstallCommand(usb, "com.example.app"), "./adb -d uninstall com.example.app",
         ".\\adb -d uninstall com.example.app"},
        {uninstallCommand(wifi, "a.b"), "./adb -s '192.168.1.7:5555' uninstall a.b",
         ".\\adb -s \"192.168.1.7:5555\" uninstall a.b"},
        // For that user only, as the install was.
        {uninstallCommand(usb, "a.b", "10"), "./adb -d uninstall --user 10 a.b", ".\\adb -d uninstall --user 10 a.b"},
        {apiLevelCommand(usb), "./adb -d shell getprop ro.build.version.sdk",
         ".\\adb -d shell getprop ro.build.version.sdk"},
        {rootFileTestCommand(usb, "/data/adb/modules/m.1/update"),
         "./adb -d shell su -c ''\\''test -f /data/adb/modules/m.1/update'\\''' >/dev/null 2>&1",
         ".\\adb -d shell su -c 'test -f /data/adb/modules/m.1/update' >nul 2>nul"},
        {sdcardPushCommand(usb, "b.jpg", "b.jpg", "/sdcard/Download"), "./adb -d push 'b.jpg' '/sdcard/Download/b.jpg'",
         ".\\adb.exe -d push \"b.jpg\" \"/sdcard/Download/b.jpg\""},
        {makeFolderCommand(usb, "/sdcard/My Files"), "./adb -d shell mkdir -p ''\\''/sdcard/My Files'\\'''",
         ".\\adb -d shell mkdir -p \"'/sdcard/My Files'\""},
        {fastbootVersionCommand(), "./fastboot --version", ".\\fastboot --version"},
        // One shell for every question a bundle's choice asks, its errors kept off the console.
        {deviceDescriptionCommand(usb),
         "./adb -d shell 'getprop; echo @vantrel@; am get-config 2>/dev/null; echo @vantrel@; settings get system "
         "system_locales 2>/dev/null; echo @vantrel@; pm list features 2>/dev/null; echo @vantrel@; wm density "
         "2>/dev/null; echo @vantrel@; dumpsys SurfaceFlinger 2>/dev/null'",
         ".\\adb -d shell \"getprop; echo @vantrel@; am get-config 2>/dev/null; echo @vantrel@; settings get system "
         "system_locales 2>/dev/null; echo @vantrel@; pm list features 2>/dev/null; echo @vantrel@; wm density "
         "2>/dev/null; echo @vantrel@; dumpsys SurfaceFlinger 2>/dev/null\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, onWindows() ? c.windows : c.posix);
}

TEST(Commands, OnManyFilesAreTheToolsCommandLines) {
    const std::vector<std::string> sources = {"-a.jpg", "b c.jpg"};
    const std::vector<std::string> targets = {"/sdcard/-a.jpg", "/sdcard/it's.jpg"};
    const Case cases[] = {
        {pushIntoFolderCommand(usb, sources, 0, "/sdcard/").commandLine,
         "./adb -d push -- '-a.jpg' 'b c.jpg' '/sdcard/'", ".\\adb -d push -- \"-a.jpg\" \"b c.jpg\" \"/sdcard/\""},
        // The folder ends with a slash: adb then never takes it for a file's new name.
        {pushIntoFolderCommand(wifi, sources, 1, "/sdcard/My Files").commandLine,
         "./adb -s '192.168.1.7:5555' push -- 'b c.jpg' '/sdcard/My Files/'",
         ".\\adb -s \"192.168.1.7:5555\" push -- \"b c.jpg\" \"/sdcard/My Files/\""},
        // Quoted for the device's shell, and through cmd without a '%' expanding.
        {fileSizesCommand(usb, targets, 0).commandLine,
         "./adb -d shell stat -c ''\\''%s %A %n'\\''' ''\\''/sdcard/-a.jpg'\\''' ''\\''/sdcard/it'\\''\\'\\'''\\''s.jpg'\\''' 2>/dev/null",
         ".\\adb -d shell stat -c \"'\"%\"s \"%\"A \"%\"n'\" \"'/sdcard/-a.jpg'\" \"'/sdcard/it'\\''s.jpg'\" 2>nul"},
        {fileListingCommand(usb, targets, 1).commandLine,
         "./adb -d shell ls -l ''\\''/sdcard/it'\\''\\'\\'''\\''s.jpg'\\''' 2>/dev/null",
         ".\\adb -d shell ls -l \"'/sdcard/it'\\''s.jpg'\" 2>nul"},
        {fileHashesCommand(usb, {"/sdcard/a"}, 0).commandLine, "./adb -d shell sha256sum ''\\''/sdcard/a'\\''' 2>/dev/null",
         ".\\adb -d shell sha256sum \"'/sdcard/a'\" 2>nul"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, onWindows() ? c.windows : c.posix);
}

// Files go in order, as many a command as the interpreter takes: each line
// within its limit, and the next file would not have fitted.
TEST(Commands, OnManyFilesTakeAsManyAsTheLimitAllows) {
    size_t limit = platform::longestPackedLine();
    std::vector<std::string> paths;
    for (size_t i = 0; i < 200; ++i) paths.push_back(std::string(limit / 50 + i % 7, 'a' + i % 26) + std::to_string(i));
    paths.push_back(std::string(limit, 'x'));  // alone too long: it goes alone all the same
    paths.push_back("last");
    using Build = CommandChunk (*)(const std::vector<std::string>&, size_t);
    const Build builders[] = {
        [](const std::vector<std::string>& p, size_t first) { return pushIntoFolderCommand(usb, p, first, "/sdcard/"); },
        [](const std::vector<std::string>& p, size_t first) { return fileSizesCommand(usb, p, first); },
        [](const std::vector<std::string>& p, size_t first) { return fileHashesCommand(wifi, p, first); },
    };
    for (Build build : builders) {
        std::vector<size_t> counts;
        for (size_t first = 0; first < paths.size();) {
            CommandChunk chunk = build(paths, first);
            ASSERT_GT(chunk.count, 0u);
            std::vector<std::string> carried(paths.begin() + first, paths.begin() + first + chunk.count);
            EXPECT_EQ(build(carried, 0).commandLine, chunk.commandLine);
            if (chunk.count > 1) {
                EXPECT_LE(chunk.commandLine.size(), limit);
            }
            if (first + chunk.count < paths.size()) {
                carried.push_back(paths[first + chunk.count]);
                EXPECT_EQ(build(carried, 0).count, chunk.count) << "one more would have fitted";
            }
            counts.push_back(chunk.count);
            first += chunk.count;
        }
        EXPECT_GE(counts.size(), 4u);
        EXPECT_EQ(counts.end()[-2], 1u);  // the one too long for any command
    }
}

TEST(Commands, GrowToFitAnyArgument) {
    std::string path(5000, 'a');
    path += ".apk";
    EXPECT_NE(apkCommand(usb, path).find(path), std::string::npos);
}

TEST(RootManagers, AreTriedMagiskThenAPatchThenKernelSU) {
    ASSERT_EQ(rootManagers().size(), 3u);
    EXPECT_STREQ(magisk.foundMessage, "\nMagisk Found!");
    EXPECT_STREQ(apatch.foundMessage, "\nAPatch Found!");
    EXPECT_STREQ(kernelSu.foundMessage, "\nKernelSU Found!");
}

TEST(Commands, EndAdbOptionsBeforeASourceThatLooksLikeOne) {
    std::string q = platform::quote("-d.jpg");
    EXPECT_EQ(sdcardPushCommand(Target{}, "-d.jpg", "-d.jpg"),
              platform::toolExe("adb") + " -d push -- " + q + " " + platform::quote("/sdcard/-d.jpg"));
    EXPECT_EQ(stagingPushCommand(Target{}, "-m.zip"),
              platform::tool("adb") + " -d push -- " + platform::quote("-m.zip") + " /data/local/tmp/1.zip");
}

TEST(Commands, ReachANamedServersDeviceByHostPortAndSerial) {
    const Target remote{"R58M", {"lab2", "5037"}};
    const Case cases[] = {
        {devicesCommand(remote.server), "./adb -H 'lab2' -P 5037 devices -l", ".\\adb -H \"lab2\" -P 5037 devices -l"},
        {apkCommand(remote, "a.apk"), "./adb -H 'lab2' -P 5037 -s 'R58M' install 'a.apk'",
         ".\\adb -H \"lab2\" -P 5037 -s \"R58M\" install \"a.apk\""},
        {sdcardPushCommand(remote, "b.jpg", "b.jpg"), "./adb -H 'lab2' -P 5037 -s 'R58M' push 'b.jpg' '/sdcard/b.jpg'",
         ".\\adb.exe -H \"lab2\" -P 5037 -s \"R58M\" push \"b.jpg\" \"/sdcard/b.jpg\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, onWindows() ? c.windows : c.posix);
    // Every command for the device: adb, the server, then the device.
    std::string start = " -H " + platform::quote("lab2") + " -P 5037 -s " + platform::quote("R58M") + " ";
    for (const std::string& command :
         {apkCommand(remote, "a.apk"), stagingRemovalCommand(remote), stagingPushCommand(remote, "m.zip"),
          probeCommand(remote, magisk), moduleInstallCommand(remote, kernelSu), sdcardPushCommand(remote, "b", "b"),
          makeFolderCommand(remote, "/sdcard/x"), rebootCommand(remote), deviceDescriptionCommand(remote),
          installMultipleCommand(remote, {"base.apk"}, {}), pushCommand(remote, "o", "/x")}) {
        size_t tool = command.find(' ');
        EXPECT_EQ(command.substr(tool, start.size()), start) << command;
    }
}

}  // namespace
