// One device's share of a batch: where its commands go, what it counted and
// what failed. Its runner starts its tools and carries its lines to the console.
#pragma once

#include <string>
#include <vector>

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

struct DeviceRun {
    DeviceRun(Runner& tools, Target target = {}) : tools(tools), target(std::move(target)) {}

    Runner& tools;
    Target target;
    Counters counters;
    std::vector<std::string> failed;
    int modulesInstalled = 0;
    bool verify = false;  // every push checked by its size, every pushed file by its hash
    std::vector<PushedFile> pushed;  // with verify
};

// Each route tells the user what it does as it goes, and answers whether
// the file got onto the device. A step of it that failed gives its reason:
// this tells it, and answers false for the route to return.
inline bool failedWith(DeviceRun& run, const std::string& reason) {
    run.tools.say(reason + "\n");
    return false;
}
