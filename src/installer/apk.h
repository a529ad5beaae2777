#pragma once

#include "device_run.h"
#include "file_argument.h"

// adb install; false when it failed (adb says why).
bool installApk(DeviceRun& run, const FileArgument& apk, const InstallOptions& options);
