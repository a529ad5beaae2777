#pragma once

#include <string>
#include <vector>

#include "classify.h"
#include "device_run.h"
#include "file_argument.h"
#include "util/result.h"

// Installs the APKs of a split-APK bundle (.apks, .xapk, .apkm, as route
// says) that fit the device as one app, then an .xapk's game data.
FileOutcome installBundle(DeviceRun& run, const FileArgument& bundle, Route route, const InstallOptions& options);
// The calls installBundle would make after its choice, one line each as a
// POSIX shell reads them, for --dry-run: the bundle is listed, the device
// described and toc.pb or manifest.json read, but nothing is unpacked into
// files. Why not, when the bundle cannot be installed (said already).
Result<std::vector<std::string>> bundlePlan(DeviceRun& run, const FileArgument& bundle, Route route,
                                            const InstallOptions& options);
