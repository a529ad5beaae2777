// One device's share of a batch: where its commands go, what it counted and
// what failed. Its runner starts its tools and carries its lines to the console.
#pragma once

#include <optional>
#include <string>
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

// An APK that the app installed on the device kept out, which removing that
// app first would let in; kept for the question after the run.
struct Refusal {
    FileArgument apk;
    std::string package;
    std::string code;  // as adb printed it
};

struct DeviceRun {
    DeviceRun(Runner& tools, Target target = {}) : tools(tools), target(std::move(target)) {}

    Runner& tools;
    Target target;
    Counters counters;
    std::vector<std::string> failed;
    int modulesInstalled = 0;
    // What the device told the first bundle's choice; the others ask nothing.
    std::optional<DeviceSpec> description;
    std::vector<Refusal> refused;
    int apiLevel = 0;  // asked only for an option that depends on it; 0 when not known
};

// Each route tells the user what it does as it goes, and answers whether
// the file got onto the device. A step of it that failed gives its reason:
// this tells it, and answers false for the route to return.
inline bool failedWith(DeviceRun& run, const std::string& reason) {
    run.tools.say(reason + "\n");
    return false;
}
