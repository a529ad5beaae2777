/*
 * Pins down the exact command lines the adb and fastboot builders produce. Each case carries both
 * a POSIX and a Windows expectation, and onWindows picks one by the platform's path separator. The
 * cases cover the default target, which uses -d or no device flag, and a named target, which uses
 * a quoted -s serial. They also cover install options, remote-shell quoting, output discarding,
 * and arguments that start with '-'. The quoting, file-name and tools-folder helpers are checked
 * separately, each skipping on the platform it does not cover.
 */
#include <gtest/gtest.h>

#include "installer/push.h"
#include "launcher/startup.h"
#include "platform/platform.h"
#include "tools/adb.h"

namespace {

// The separator stands in for the platform check, so each test expects the quoting of the platform
// it runs on.
bool onWindows() { return platform::pathSeparator() == '\\'; }

// actual is built when the case array is built. posix and windows are the two expected lines.
struct Case {
    std::string actual;
    const char* posix;
    const char* windows;
};

// No serial. apkCommand, stagingRemovalCommand, adbVersionCommand and devicesCommand then carry no
// device flag, while the push, probe, install, reboot and mkdir commands carry -d.
const Target usb;
// A serial, giving -s "serial" on every command that targets a device.
const Target wifi{"192.168.1.7:5555"};

TEST(Commands, AreTheToolsCommandLines) {
    // installCommand and makeFolderCommand quote their argument twice on POSIX: single quotes for
    // the device's shell, then POSIX quoting of that for the local shell. On Windows, su takes the
    // single-quoted text bare, while mkdir's is wrapped in double quotes. Only sdcardPushCommand
    // names adb.exe.
    const Case cases[] = {
        {apkCommand(usb, "C:\\dl\\app.apk"), "./adb install 'C:\\dl\\app.apk'", ".\\adb install \"C:\\dl\\app.apk\""},
        {stagingRemovalCommand(usb), "./adb shell rm /data/local/tmp/1.zip >/dev/null 2>&1",
         ".\\adb shell rm /data/local/tmp/1.zip >nul 2>nul"},
        {stagingPushCommand(usb, "m.zip"), "./adb -d push 'm.zip' /data/local/tmp/1.zip",
         ".\\adb -d push \"m.zip\" /data/local/tmp/1.zip"},
        {probeCommand(usb, "magisk"), "./adb -d shell su -c magisk -V >/dev/null 2>&1",
         ".\\adb -d shell su -c magisk -V >nul 2>nul"},
        {installCommand(usb, "apd module install /data/local/tmp/1.zip"),
         "./adb -d shell su -c ''\\''apd module install /data/local/tmp/1.zip'\\'''",
         ".\\adb -d shell su -c 'apd module install /data/local/tmp/1.zip'"},
        {sdcardPushCommand(usb, "a b.jpg", "a b.jpg"), "./adb -d push 'a b.jpg' '/sdcard/a b.jpg'",
         ".\\adb.exe -d push \"a b.jpg\" \"/sdcard/a b.jpg\""},
        {adbVersionCommand(), "./adb version", ".\\adb version"},
        {devicesCommand(), "./adb devices -l", ".\\adb devices -l"},
        {rebootCommand(usb), "./adb -d reboot", ".\\adb -d reboot"},
        // A named device: -s in place of -d, and on the commands without one.
        {apkCommand(wifi, "a.apk"), "./adb -s '192.168.1.7:5555' install 'a.apk'",
         ".\\adb -s \"192.168.1.7:5555\" install \"a.apk\""},
        {stagingRemovalCommand(wifi), "./adb -s '192.168.1.7:5555' shell rm /data/local/tmp/1.zip >/dev/null 2>&1",
         ".\\adb -s \"192.168.1.7:5555\" shell rm /data/local/tmp/1.zip >nul 2>nul"},
        {probeCommand(wifi, "ksud"), "./adb -s '192.168.1.7:5555' shell su -c ksud -V >/dev/null 2>&1",
         ".\\adb -s \"192.168.1.7:5555\" shell su -c ksud -V >nul 2>nul"},
        {sdcardPushCommand(wifi, "b.jpg", "b.jpg"), "./adb -s '192.168.1.7:5555' push 'b.jpg' '/sdcard/b.jpg'",
         ".\\adb.exe -s \"192.168.1.7:5555\" push \"b.jpg\" \"/sdcard/b.jpg\""},
        // Install options after "install", so that -d is never the device flag.
        {apkCommand(usb, "a.apk", {true, true, "10"}), "./adb install -g -d --user 10 'a.apk'",
         ".\\adb install -g -d --user 10 \"a.apk\""},
        {sdcardPushCommand(usb, "b.jpg", "b.jpg", "/sdcard/Download"), "./adb -d push 'b.jpg' '/sdcard/Download/b.jpg'",
         ".\\adb.exe -d push \"b.jpg\" \"/sdcard/Download/b.jpg\""},
        {makeFolderCommand(usb, "/sdcard/My Files"), "./adb -d shell mkdir -p ''\\''/sdcard/My Files'\\'''",
         ".\\adb -d shell mkdir -p \"'/sdcard/My Files'\""},
        {fastbootVersionCommand(), "./fastboot --version", ".\\fastboot --version"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, onWindows() ? c.windows : c.posix);
}

// A 5000-character path must come back whole inside the command.
TEST(Commands, GrowToFitAnyArgument) {
    std::string path(5000, 'a');
    path += ".apk";
    EXPECT_NE(apkCommand(usb, path).find(path), std::string::npos);
}

// Single quotes keep $, backticks and double quotes literal. An inner ' becomes '\'' (close,
// escaped quote, reopen).
TEST(Commands, PosixQuotingKeepsEveryByte) {
    if (onWindows()) GTEST_SKIP();
    EXPECT_EQ(platform::quote("it's $HOME `x` \"q\""), "'it'\\''s $HOME `x` \"q\"'");
    EXPECT_EQ(platform::quote(""), "''");
}

// The same results as cmdQuote gives for these arguments.
TEST(Commands, WindowsQuotingKeepsEveryByte) {
    if (!onWindows()) GTEST_SKIP();
    struct { const char* argument; const char* quoted; } cases[] = {
        {"C:\\dl\\app.apk", "\"C:\\dl\\app.apk\""},
        {"a b & c ^ (d).apk", "\"a b & c ^ (d).apk\""},
        // A closing backslash must not escape the closing quote.
        {"C:\\some.dir\\", "\"C:\\some.dir\\\\\""},
        // The interpreter must find no variable name after a percent sign.
        {"100%.apk", "\"100\"%\".apk\""},
        {"a\\%OS%.apk", "\"a\\\\\"%\"OS\"%\".apk\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::quote(c.argument), c.quoted) << c.argument;
}

// Only the given separator splits. With '\', forward slashes and a drive's colon stay part of the
// name, and a trailing separator leaves an empty name.
TEST(FileName, IsTheTextAfterTheLastSeparator) {
    struct { const char* path; const char* name; } cases[] = {
        {"C:\\dl\\photo.jpg", "photo.jpg"},
        {"photo.jpg", "photo.jpg"},
        {"C:/dl/photo.jpg", "C:/dl/photo.jpg"},
        {"C:photo.jpg", "C:photo.jpg"},
        {"C:\\some.dir\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fileNameOf(c.path, '\\'), c.name) << c.path;
    EXPECT_EQ(fileNameOf("/home/u/a.jpg", '/'), "a.jpg");
}

// The executable's name is replaced by bin. With no separator, as in "vantrel", bin is appended to
// the whole text.
TEST(ToolsFolder, IsBinBesideTheExecutable) {
    EXPECT_EQ(toolsFolderOf("C:\\x.exe", '\\'), "C:\\bin");
    EXPECT_EQ(toolsFolderOf("C:\\Tools\\vantrel.exe", '\\'), "C:\\Tools\\bin");
    EXPECT_EQ(toolsFolderOf("/opt/v/vantrel", '/'), "/opt/v/bin");
    EXPECT_EQ(toolsFolderOf("vantrel", '/'), "vantrel/bin");
}

}  // namespace

// A source beginning with '-' gets "--" before it so adb does not take it as an option. The
// destination starts with /sdcard, so it needs no such guard.
TEST(Commands, EndAdbOptionsBeforeASourceThatLooksLikeOne) {
    std::string q = platform::quote("-d.jpg");
    EXPECT_EQ(sdcardPushCommand(Target{}, "-d.jpg", "-d.jpg"),
              platform::toolExe("adb") + " -d push -- " + q + " " + platform::quote("/sdcard/-d.jpg"));
    EXPECT_EQ(stagingPushCommand(Target{}, "-m.zip"),
              platform::tool("adb") + " -d push -- " + platform::quote("-m.zip") + " /data/local/tmp/1.zip");
}
