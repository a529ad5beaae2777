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
