#pragma once

#include <string>
#include <vector>

#include "devices/device_check.h"
#include "file_argument.h"
#include "platform/platform.h"
#include "tools/adb.h"
#include "tools/device_console.h"
#include "tools/runner.h"

// What the launcher hands the batch.
struct BatchSettings {
    std::string homePage;
    DeviceRequest devices;
    InstallOptions install;  // bypassLowTargetSdk: as asked, before the device's Android is known
    bool replace = false;    // remove the installed app when it keeps an APK out
    std::string pushFolder = "/sdcard/";  // where other files go
    bool reboot = false;                  // after modules, without asking
    bool verify = false;                  // pushed files checked by size and hash
    bool sync = false;                    // what a device holds already is left alone
    bool dryRun = false;                  // only show what would be done
    size_t jobs = 16;                     // devices at work at once; the others wait their turn
    std::string reportFile;               // --report: the batch as data; "" for none
    std::string version;                  // the program's, for the report
};

// Installs or copies each file on the chosen device(s) and prints the
// summary: 0, or 2 when anything failed. The tools are started by the
// runner; the console shows what is done and asks what must be asked; the
// clock times every wait.
int installFiles(Runner& tools, DeviceConsole& console, platform::Clock& clock, const std::vector<FileArgument>& files,
                 const BatchSettings& settings);
