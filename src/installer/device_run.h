// One device's share of a batch: where its calls go, what it counted and
// what failed. Its runner starts its tools; its console shows their lines.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bundles/device_props.h"
#include "file_argument.h"
#include "tools/adb.h"
#include "tools/runner.h"

// What the batch has handled on one device: commands run, not successes.
struct Counters {
    int apkCount = 0;
    int zipCount = 0;
    int fileCount = 0;
};

// A file that the push route put on the device, kept with --verify for the
// hashes compared after the batch.
struct PushedFile {
    std::string path;
    std::string shown;
    std::string devicePath;
    size_t failedBefore;  // the failures listed before it: where its own goes
};

// A file pushed, under the name that shared storage compares letter case folded.
struct PushedName {
    std::string devicePath;
    std::string shown;
};

// An APK that the app installed on the device kept out, which removing that
// app first would let in; kept for the question after the run.
struct Refusal {
    FileArgument apk;
    std::string package;
    std::string code;  // as adb printed it
};

struct DeviceRun {
    DeviceRun(Runner& tools, DeviceConsole& console, Target target = {})
        : tools(tools), console(console), target(std::move(target)) {}

    Runner& tools;
    DeviceConsole& console;
    Target target;
    Counters counters;
    std::vector<std::string> failed;
    int modulesInstalled = 0;
    bool verify = false;  // every push checked by its size, every pushed file by its hash
    std::vector<PushedFile> pushed;  // with verify
    std::unordered_map<std::string, PushedName> pushedNames;  // by device path, letter case folded
    // What the device told the first bundle's choice; the others ask nothing.
    std::optional<DeviceSpec> description;
    std::vector<Refusal> refused;
    int apiLevel = 0;  // asked only for an option that depends on it; 0 when not known
    bool serverGone = false;  // its named server was lost: its other files fail untried
};

// After a failure: whether the device's named server is gone. Found gone,
// it is said once, and the device's other files fail untried.
bool serverLost(DeviceRun& run);

// Lists the file as failed, then asks whether its server is gone.
void recordFailure(DeviceRun& run, const std::string& shown);

// Each route tells the user what it does as it goes, and answers whether
// the file got onto the device. A step of it that failed gives its reason:
// this tells it, and answers false for the route to return.
inline bool failedWith(DeviceRun& run, const std::string& reason) {
    run.console.say(reason + "\n");
    return false;
}
