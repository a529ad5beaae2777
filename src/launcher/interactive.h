// Started without files: the tools are checked, their versions and the
// devices shown, and the console handed to a shell in the tools folder.
#pragma once

#include "tools/runner.h"
#include "util/result.h"

// Whether adb and fastboot can be found.
Failure findTools(Runner& tools);
// Their versions, and a notice when 7za is missing.
void showVersions(Runner& tools);
void showDevices(Runner& tools);
// Hands the console to an interactive interpreter in the tools folder.
void openShell(Runner& tools);
