#pragma once

// Ends the process with status 1 unless adb and fastboot can be found;
// otherwise shows their versions.
void checkVersions();
// Hands the console to an interactive interpreter in the tools folder.
void openShell();
// "\nPress any key to exit..." and one key.
void pause();
