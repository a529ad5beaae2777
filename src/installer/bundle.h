#pragma once

#include <string>

#include "classify.h"
#include "device_run.h"

// Installs the APKs of a split-APK bundle (.apks, .xapk, .apkm, as route
// says) that fit the device as one app, then an .xapk's game data; false
// when it failed.
bool installBundle(DeviceRun& run, const std::string& path, Route route, const InstallOptions& options);
