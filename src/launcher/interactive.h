// Started without files: the tools are checked, their versions and the
// devices shown, and the console handed to a shell in the tools folder.
#pragma once

#include "tools/device_console.h"
#include "tools/runner.h"
#include "util/result.h"

// Whether adb and fastboot can be found, in the tools folder or on PATH.
Failure findTools();
// Their versions, and a notice when 7za is missing.
void showVersions(Runner& tools, DeviceConsole& console);
void showDevices(Runner& tools, DeviceConsole& console);
// Hands the console to the user's interactive shell in the tools folder.
void openShell(Runner& tools, DeviceConsole& console);
