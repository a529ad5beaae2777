#pragma once

#include <vector>

#include "device_run.h"

struct RootManager {
    const char* name;
    const char* deviceTool;
    const char* foundMessage;
    const char* install;  // run on the device through su
};

// In the order they are tried.
const std::vector<RootManager>& rootManagers();

// 1 (after the found message) when the manager answers on the device, else 0.
int checkManager(DeviceRun& run, const RootManager& manager);
int checkMagisk(DeviceRun& run);
int checkAPD(DeviceRun& run);
int checkKSU(DeviceRun& run);
// The first manager that answers, probing in order; nullptr when none does.
const RootManager* answeringManager(DeviceRun& run);
