#pragma once

#include "classify.h"
#include "device_run.h"
#include "file_argument.h"

// Installs the APKs of a split-APK bundle (.apks, .xapk, .apkm, as route
// says) that fit the device as one app, then an .xapk's game data; false
// when it failed.
bool installBundle(DeviceRun& run, const FileArgument& bundle, Route route, const InstallOptions& options);
