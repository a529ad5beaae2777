#pragma once

#include <string>

#include "device_run.h"

// Copies the file into the folder on the device (shared storage unless
// another is given) under its own name; false when adb failed.
bool pushFile(DeviceRun& run, const std::string& path, const std::string& folder = "/sdcard/");
