#include "interactive.h"

#include <string>

#include "devices/device_check.h"
#include "platform/platform.h"
#include "tools/adb.h"

Failure findTools(Runner& tools) {
    for (const char* name : {"adb", "fastboot"}) {
        if (tools.run(platform::lookup(name)) != 0) return std::string(name) + " not installed";
    }
    return {};
}

void showVersions(Runner& tools) {
    tools.say("ADB Version:\n");
    tools.run(adbVersionCommand());
    tools.say("\nFastboot Version:\n");
    tools.run(fastbootVersionCommand());
    // Not fatal: adb and fastboot work without it.
    if (tools.run(platform::lookup("7za")) == 0) return;
    tools.say("\nNotice: 7za was not found. Module archives and bundles need it: put 7za (7za.exe on Windows) "
              "in the tools folder.\n");
}

void showDevices(Runner& tools) { tools.say("\n" + attachedDevicesReport(tools)); }

void openShell(Runner& tools) {
    tools.say("\n");
    tools.run(platform::interactiveShell());
}
