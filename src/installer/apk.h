#pragma once

#include <string>

#include "device_run.h"

// adb install; false when it failed (adb says why).
bool installApk(DeviceRun& run, const std::string& path, const InstallOptions& options);
