// Every command line given to adb and fastboot is built here.
#pragma once

#include <string>

inline constexpr const char* kStagingPath = "/data/local/tmp/1.zip";

std::string apkCommand(const std::string& path);
std::string stagingRemovalCommand();
std::string stagingPushCommand(const std::string& path);
// A probe or install command: `command` runs on the device through su.
std::string probeCommand(const char* deviceTool);
std::string installCommand(const std::string& command);
std::string sdcardPushCommand(const std::string& path, const std::string& fileName);
std::string adbVersionCommand();
std::string fastbootVersionCommand();
