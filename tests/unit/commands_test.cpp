#include <gtest/gtest.h>

#include "installer/push.h"
#include "launcher/startup.h"
#include "platform/platform.h"
#include "tools/adb.h"

namespace {

bool onWindows() { return platform::pathSeparator() == '\\'; }

struct Case {
    std::string actual;
    const char* posix;
    const char* windows;
};

TEST(Commands, AreTheToolsCommandLines) {
    const Case cases[] = {
        {apkCommand("C:\\dl\\app.apk"), "./adb install 'C:\\dl\\app.apk'", ".\\adb install \"C:\\dl\\app.apk\""},
        {stagingRemovalCommand(), "./adb shell rm /data/local/tmp/1.zip >/dev/null 2>&1",
         ".\\adb shell rm /data/local/tmp/1.zip >nul 2>nul"},
        {stagingPushCommand("m.zip"), "./adb -d push 'm.zip' /data/local/tmp/1.zip",
         ".\\adb -d push \"m.zip\" /data/local/tmp/1.zip"},
        {probeCommand("magisk"), "./adb -d shell su -c magisk -V >/dev/null 2>&1",
         ".\\adb -d shell su -c magisk -V >nul 2>nul"},
        {installCommand("apd module install /data/local/tmp/1.zip"),
         "./adb -d shell su -c ''\\''apd module install /data/local/tmp/1.zip'\\'''",
         ".\\adb -d shell su -c 'apd module install /data/local/tmp/1.zip'"},
        {sdcardPushCommand("a b.jpg", "a b.jpg"), "./adb -d push 'a b.jpg' '/sdcard/a b.jpg'",
         ".\\adb.exe -d push \"a b.jpg\" \"/sdcard/a b.jpg\""},
        {adbVersionCommand(), "./adb version", ".\\adb version"},
        {fastbootVersionCommand(), "./fastboot --version", ".\\fastboot --version"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, onWindows() ? c.windows : c.posix);
}

TEST(Commands, GrowToFitAnyArgument) {
    std::string path(5000, 'a');
    path += ".apk";
    EXPECT_NE(apkCommand(path).find(path), std::string::npos);
}

TEST(Commands, PosixQuotingKeepsEveryByte) {
    if (onWindows()) GTEST_SKIP();
    EXPECT_EQ(platform::quote("it's $HOME `x` \"q\""), "'it'\\''s $HOME `x` \"q\"'");
    EXPECT_EQ(platform::quote(""), "''");
}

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

TEST(ToolsFolder, IsBinBesideTheExecutable) {
    EXPECT_EQ(toolsFolderOf("C:\\x.exe", '\\'), "C:\\bin");
    EXPECT_EQ(toolsFolderOf("C:\\Tools\\vantrel.exe", '\\'), "C:\\Tools\\bin");
    EXPECT_EQ(toolsFolderOf("/opt/v/vantrel", '/'), "/opt/v/bin");
    EXPECT_EQ(toolsFolderOf("vantrel", '/'), "vantrel/bin");
}

}  // namespace

TEST(Commands, EndAdbOptionsBeforeASourceThatLooksLikeOne) {
    std::string q = platform::quote("-d.jpg");
    EXPECT_EQ(sdcardPushCommand("-d.jpg", "-d.jpg"),
              platform::toolExe("adb") + " -d push -- " + q + " " + platform::quote("/sdcard/-d.jpg"));
    EXPECT_EQ(stagingPushCommand("-m.zip"),
              platform::tool("adb") + " -d push -- " + platform::quote("-m.zip") + " /data/local/tmp/1.zip");
}
