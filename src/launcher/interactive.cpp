#include "interactive.h"

#include <string>

#include "devices/device_check.h"
#include "platform/platform.h"
#include "tools/adb.h"

Failure findTools() {
    for (const char* name : {"adb", "fastboot"}) {
        if (platform::findProgram(name).empty()) return std::string(name) + " not installed";
    }
    return {};
}

void showVersions(Runner& tools, DeviceConsole& console) {
    console.say("ADB Version:\n");
    show(tools, console, adbVersionCommand());
    console.say("\nFastboot Version:\n");
    show(tools, console, fastbootVersionCommand());
    // Not fatal: adb and fastboot work without it.
    if (!platform::findProgram("7za").empty()) return;
    console.say("\nNotice: 7za was not found. Module archives and bundles need it: put 7za (7za.exe on Windows) "
                "in the tools folder.\n");
}

// The blank line first: phones found on the network are named before the
// list, and asked about as in a batch.
void showDevices(Runner& tools, DeviceConsole& console) {
    console.say("\n");
    console.say(attachedDevicesReport(tools, console, {platform::inputIsConsole(), false}));
}

void openShell(Runner& tools, DeviceConsole& console) {
    console.say("\n");
    ToolCall shell{platform::interactiveShell()};
    shell.interactive = true;
    show(tools, console, shell);
}
