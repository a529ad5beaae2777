// The end of a batch, once every device has finished: the questions asked
// for all devices at once (removals, a reboot) and the summary.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "batch.h"
#include "device_run.h"
#include "plan.h"
#include "push_check.h"
#include "report.h"

// The app of a failed file, by the name shown, where it is known.
using AppNames = std::map<std::string, std::string>;

// What the batch recorded of one device's outcomes.
struct Tally {
    Counters counters;
    std::vector<std::string> failed;  // as shown, in the batch's order
    int modulesInstalled = 0;
    std::vector<Refusal> refused;
    std::vector<PushedFile> pushed;  // with --verify
    AppNames apps;                   // of the failed APKs whose manifest was read
};

// One device's share of the batch.
struct DeviceWork {
    DeviceRun run;
    Tally tally;
    std::string name;        // as the device list describes it
    InstallOptions install;  // as this device's Android takes them
    DeviceReport* report = nullptr;  // its part of --report's document
};

// "Failed: n" and the files, each with its app where known; "" for none.
std::string failedLines(const std::vector<std::string>& failed, const AppNames& apps = {});
// Which app each failed APK is: as its route found it, else read once per
// file however many devices it failed on.
AppNames failedApps(Runner& tools, const std::vector<DeviceWork>& works, const std::vector<PlannedFile>& plan);
// sync: the files left alone are counted too.
void printSummary(std::vector<DeviceWork>& works, const AppNames& apps, bool sync);
// A module is active only after a reboot: one question for all devices
// that installed one.
void offerReboot(std::vector<DeviceWork>& works, const BatchSettings& settings, DeviceConsole& console);
// The APKs that an installed app kept out, by why: one question each, for
// every device, after the run.
void offerRemovals(std::vector<DeviceWork>& works, DeviceConsole& console);
