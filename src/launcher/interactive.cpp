#include "interactive.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "devices/device_check.h"
#include "platform/platform.h"
#include "tools/adb.h"

namespace {

void requireTool(const char* name) {
    if (platform::run(platform::lookup(name)) == 0) return;
    platform::print(std::string(name) + " not installed\n");
    pausePrompt();
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

void checkVersions() {
    requireTool("adb");
    requireTool("fastboot");
    platform::print("ADB Version:\n");
    platform::run(adbVersionCommand());
    platform::print("\nFastboot Version:\n");
    platform::run(fastbootVersionCommand());
    // Not fatal: adb and fastboot work without it.
    if (platform::run(platform::lookup("7za")) == 0) return;
    platform::print("\nNotice: 7za was not found. Module archives and bundles need it: put 7za (7za.exe on Windows) "
                    "in the tools folder.\n");
}

void showDevices() { platform::print("\n" + attachedDevicesReport()); }

void openShell() {
    platform::print("\n");
    platform::run(platform::interactiveShell());
}
