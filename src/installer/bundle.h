#pragma once

#include <string>

#include "classify.h"
#include "device_run.h"
#include "file_argument.h"

// Installs the APKs of a split-APK bundle (.apks, .xapk, .apkm, as route
// says) that fit the device as one app, then an .xapk's game data.
FileOutcome installBundle(DeviceRun& run, const FileArgument& bundle, Route route, const InstallOptions& options);
