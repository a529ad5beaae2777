// Before an installed app is removed to let a new APK in, its APKs are
// pulled into the user's data folder: if the new one then fails, the old
// one goes back on (without its data, which the removal deleted), and the
// copy stays as a way back to the old version.
#pragma once

#include <string>
#include <vector>

#include "device_run.h"
#include "util/result.h"

struct SavedApp {
    std::string package;
    std::string versionCode;  // digits
    std::string folder;
    std::vector<std::string> apks;  // in the order the phone listed them, the base first
};

// Pulls every APK the device lists for the package (for that user, when
// one is given) into <data folder>/removed/PACKAGE-VERSIONCODE, each
// checked against the size the device tells, in place of an earlier copy
// of that version; the copy, or why none was made whole.
Result<SavedApp> saveInstalledApp(DeviceRun& run, const std::string& package, const std::string& user);

// For a dry run: the phone is asked which APKs it holds for the package,
// and the calls that would save them are shown.
void showSave(DeviceRun& run, const std::string& package, const std::string& user);

// Installs the saved APKs again, in one session; says whether the old
// version is back.
bool putBack(DeviceRun& run, const SavedApp& saved, const InstallOptions& options);

// Whether the name keeps Android's rules for a package name (dot-separated
// parts of ASCII letters, digits and '_', each beginning with a letter), so
// that it can name a folder; a part that Windows keeps for a device (CON,
// NUL...) is refused too.
bool canNameFolder(const std::string& name);
// The device paths in pm path's answer ("package:PATH" lines), or why one
// of them is no path of an APK to pull.
Result<std::vector<std::string>> apkPathsOf(const std::string& answer);
// The names the APKs are saved under: the phone's own where it is base.apk
// or split_*.apk of plain characters, and not taken already; else one of
// ours.
std::vector<std::string> savedNames(const std::vector<std::string>& devicePaths);
