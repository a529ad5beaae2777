#include <gtest/gtest.h>

#include "fake_runner.h"
#include "installer/apk.h"

namespace {

TEST(ApkRoute, InstallsWithAdbAndCountsTheCommand) {
    struct { const char* what; int status; bool installed; } cases[] = {
        {"installed", 0, true},
        // adb says why; the command still counts.
        {"refused", 1, false},
    };
    const Target wifi{"10.0.0.2:5555"};
    const InstallOptions options{true, false, "10"};
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answer("install", {c.status});
        DeviceRun run{tools, wifi};
        // The tools get the full path; the user reads the name as typed.
        EXPECT_EQ(installApk(run, {"/home/u/dl/a b.apk", "a b.apk"}, options), c.installed) << c.what;
        EXPECT_EQ(tools.calls, std::vector<std::string>{apkCommand(wifi, "/home/u/dl/a b.apk", options)}) << c.what;
        EXPECT_EQ(tools.said, "Installing APK: a b.apk\n") << c.what;
        EXPECT_EQ(run.counters.apkCount, 1) << c.what;
    }
}

}  // namespace
