#pragma once

#include <string>

#include "device_run.h"
#include "file_argument.h"

// The name after the last path separator; the whole path when there is none.
std::string fileNameOf(const std::string& path, char separator);
// Copies the file into the folder on the device (shared storage unless
// another is given) under its own name; false when adb failed.
bool adb_push_file_to_sdcard(DeviceRun& run, const FileArgument& file, const std::string& folder = "/sdcard/");
