#pragma once

#include <string>

#include "device_run.h"
#include "file_argument.h"

// Copies the file into the folder on the device (shared storage unless
// another is given) under its own name; false when adb failed.
bool pushFile(DeviceRun& run, const FileArgument& file, const std::string& folder = "/sdcard/");
