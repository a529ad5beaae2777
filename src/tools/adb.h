// Every command line given to adb and fastboot is built here.
#pragma once

#include <string>
#include <vector>

// The device a command addresses. Without a serial it is the one phone on
// USB, selected with "-d" on every command, so that a phone that appears
// later (over Wi-Fi) never gets what was meant for it.
struct Target {
    std::string serial;
};

// A root manager, found by the tool it puts on the device.
struct RootManager {
    const char* deviceTool;        // answers "-V" when the manager is there
    const char* installArguments;  // before the module archive's path
    const char* foundMessage;
};

// Magisk, APatch, KernelSU: in the order they are tried.
const std::vector<RootManager>& rootManagers();

// Options of an APK install, each left out when not asked for.
struct InstallOptions {
    bool grant = false;
    bool downgrade = false;
    std::string user;
};

std::string devicesCommand();
std::string apkCommand(const Target& target, const std::string& path, const InstallOptions& options = {});
std::string stagingRemovalCommand(const Target& target);
std::string stagingPushCommand(const Target& target, const std::string& path);
// Through su on the device: whether the manager answers, and its
// installation of the module archive at the staging path.
std::string probeCommand(const Target& target, const RootManager& manager);
std::string moduleInstallCommand(const Target& target, const RootManager& manager);
// Copies the file into the folder on the device (shared storage unless asked).
std::string sdcardPushCommand(const Target& target, const std::string& path, const std::string& fileName,
                              const std::string& folder = "/sdcard/");
std::string makeFolderCommand(const Target& target, const std::string& folder);
// A word as the phone's shell reads it back unchanged.
std::string deviceQuote(const std::string& word);
std::string rebootCommand(const Target& target);
// Every property of the device, "[key]: [value]" a line.
std::string propertiesCommand(const Target& target);
std::string densityCommand(const Target& target);
// The APKs of one app in one install session.
std::string installMultipleCommand(const Target& target, const std::vector<std::string>& apks,
                                   const InstallOptions& options);
// Copies a file to the given path on the device.
std::string pushCommand(const Target& target, const std::string& path, const std::string& devicePath);
std::string adbVersionCommand();
std::string fastbootVersionCommand();
