/*
 * Checks that a DryRunRunner passes read-only questions, such as the API level, to the real
 * runner, and prints every other command instead of running it. A command with a condition is
 * printed after that condition, and each one reports success without output.
 */
#include <gtest/gtest.h>

#include "fake_runner.h"
#include "tools/adb.h"
#include "tools/dry_run_runner.h"

namespace {

TEST(DryRunRunner, AsksQuestionsAndPrintsEveryOtherCallAsDone) {
    FakeRunner real;
    real.answer("getprop", {0, "34\n"});
    real.answer("install", {1, "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE]\n"});
    std::string printed;
    DryRunRunner dry(real, [&](const std::string& line) { printed += line; });
    const Target usb;

    Output api = output(dry, apiLevelCommand(usb), 64);
    EXPECT_EQ(api.bytes, "34\n");
    std::vector<std::string> lines;
    int status = readLines(dry, apkCommand(usb, "my app.apk"), Taken::ReadWithErrors,
                           [&](const std::string& line) { lines.push_back(line); }, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(runQuietly(dry, onCondition(uninstallCommand(usb, "a.b"), "if the app keeps it out")), 0);

    // Only getprop reached the real runner, so the install's scripted failure never surfaced.
    ASSERT_EQ(real.calls.size(), 1u);
    EXPECT_EQ(real.calls[0], apiLevelCommand(usb));
    EXPECT_EQ(printed, "  adb -d install 'my app.apk'\n  if the app keeps it out: adb -d uninstall a.b\n");
}

}  // namespace
