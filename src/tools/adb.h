// Every command line given to adb and fastboot is built here.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kStagingPath = "/data/local/tmp/1.zip";

// The device a command addresses. Without a serial, the forms for the one
// phone on USB: "-d" where those commands always had it, nothing elsewhere.
struct Target {
    std::string serial;
};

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
// A probe or install command: `command` runs on the device through su.
std::string probeCommand(const Target& target, const char* deviceTool);
std::string installCommand(const Target& target, const std::string& command);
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
