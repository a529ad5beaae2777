#pragma once

#include <string>

#include "device_run.h"

// The name after the last path separator; the whole path when there is none.
std::string fileNameOf(const std::string& path, char separator);
// Copies the file into the folder on the device (shared storage unless
// another is given) under its own name; false when adb failed.
bool adb_push_file_to_sdcard(DeviceRun& run, const std::string& path, const std::string& folder = "/sdcard/");
