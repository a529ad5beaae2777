// Which app an APK is and what a refusal's message needs to know, read only
// after adb refused the file or for a summary: never on the way of an
// install that goes well.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bundles/apk_manifest.h"
#include "device_run.h"
#include "install_failures.h"

// The facts of the APK's AndroidManifest.xml; nothing when 7za cannot give
// it or it is damaged.
std::optional<ApkManifest> manifestOf(Runner& tools, const std::string& apk);
// "com.example 2.1", or "com.example (version code 21)" when the version
// name is no text of its own.
std::string appName(const ApkManifest& manifest);
// What the explanation of this failure needs, from the APK (none when apk is
// "") and the device. The choices that the run made are the caller's to add.
InstallFacts installFacts(DeviceRun& run, const std::string& apk, const InstallFailure& failure);
