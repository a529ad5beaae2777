#pragma once

#include <vector>

struct RootManager {
    const char* name;
    const char* deviceTool;
    const char* foundMessage;
    const char* install;  // run on the device through su
};

// In the order they are tried.
const std::vector<RootManager>& rootManagers();

// 1 (after the found message) when the manager answers on the device, else 0.
int checkManager(const RootManager& manager);
int checkMagisk();
int checkAPD();
int checkKSU();
// The first manager that answers, probing in order; nullptr when none does.
const RootManager* answeringManager();
