#include "root_managers.h"

#include <string>

#include "platform/platform.h"
#include "tools/adb.h"

const std::vector<RootManager>& rootManagers() {
    static const std::vector<RootManager> table = {
        {"Magisk", "magisk", "\nMagisk Found!", "magisk --install-module /data/local/tmp/1.zip"},
        {"APatch", "apd", "\nAPatch Found!", "apd module install /data/local/tmp/1.zip"},
        {"KernelSU", "ksud", "\nKernelSU Found!", "ksud module install /data/local/tmp/1.zip"},
    };
    return table;
}

int checkManager(const RootManager& manager) {
    if (platform::run(probeCommand(manager.deviceTool)) != 0) return 0;
    platform::print(std::string(manager.foundMessage) + "\n");
    return 1;
}

int checkMagisk() { return checkManager(rootManagers()[0]); }
int checkAPD() { return checkManager(rootManagers()[1]); }
int checkKSU() { return checkManager(rootManagers()[2]); }

const RootManager* answeringManager() {
    if (checkMagisk()) return &rootManagers()[0];
    if (checkAPD()) return &rootManagers()[1];
    if (checkKSU()) return &rootManagers()[2];
    return nullptr;
}
