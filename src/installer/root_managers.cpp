/*
 * Probes the device for each root manager in table order, printing the found message of the first
 * that answers; the table also holds each manager's module install command.
 */
#include "root_managers.h"

#include <string>

const std::vector<RootManager>& rootManagers() {
    static const std::vector<RootManager> table = {
        {"Magisk", "magisk", "\nMagisk Found!", "magisk --install-module /data/local/tmp/1.zip"},
        {"APatch", "apd", "\nAPatch Found!", "apd module install /data/local/tmp/1.zip"},
        {"KernelSU", "ksud", "\nKernelSU Found!", "ksud module install /data/local/tmp/1.zip"},
    };
    return table;
}

int checkManager(DeviceRun& run, const RootManager& manager) {
    // A nonzero exit from the probe counts as the manager not answering; the found message is
    // printed only on success.
    if (runTool(run, probeCommand(run.target, manager.deviceTool)) != 0) return 0;
    say(run, std::string(manager.foundMessage) + "\n");
    return 1;
}

int checkMagisk(DeviceRun& run) { return checkManager(run, rootManagers()[0]); }
int checkAPD(DeviceRun& run) { return checkManager(run, rootManagers()[1]); }
int checkKSU(DeviceRun& run) { return checkManager(run, rootManagers()[2]); }

const RootManager* answeringManager(DeviceRun& run) {
    if (checkMagisk(run)) return &rootManagers()[0];
    if (checkAPD(run)) return &rootManagers()[1];
    if (checkKSU(run)) return &rootManagers()[2];
    return nullptr;
}
