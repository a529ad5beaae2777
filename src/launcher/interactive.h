// Started without files: the tools are checked, their versions and the
// devices shown, and the console handed to a shell in the tools folder.
#pragma once

// Ends the process with status 1 unless adb and fastboot can be found;
// otherwise shows their versions, and a notice when 7za is missing.
void checkVersions();
void showDevices();
// Hands the console to an interactive interpreter in the tools folder.
void openShell();
