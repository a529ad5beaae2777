// The APK route: adb install. When adb refuses the file, what that means in
// plain words under adb's own line, and the fix where it is removing the
// app that is installed.
#pragma once

#include <string>
#include <vector>

#include "device_run.h"
#include "file_argument.h"
#include "install_failures.h"

// What follows when the installed app keeps an APK out (it is signed with
// another key, or newer): removing it first, which deletes its data.
enum class Removal {
    Offer,    // nobody to ask: the message names --replace
    Ask,      // one device on a console: asked at once
    Later,    // several devices on a console: kept for one question after the run
    Replace,  // --replace: removed at once
};

struct ApkSettings {
    InstallOptions install;
    Removal removal = Removal::Offer;
};

// adb install; failed when adb refused it (adb says why, and so does the
// program when it knows more).
FileOutcome installApk(DeviceRun& run, const FileArgument& apk, const ApkSettings& settings);

// With --sync, before the batch: of these APKs, those whose app's installed
// base APK is the very file, byte for byte, with the app ("com.example
// 2.1"); in as few calls as the device allows.
AppsThere appsInstalledAlready(DeviceRun& run, const std::vector<const FileArgument*>& apks, const std::string& user);
// With --sync: the app when the device holds exactly these APKs of a
// bundle's choice as its installed APKs, byte for byte.
std::optional<std::string> bundleInstalledAlready(DeviceRun& run, const std::vector<std::string>& apks,
                                                  const std::string& user);

// What replacing the installed app takes: its removal, with its data, then
// the APK's install once more.
struct ReplaceSteps {
    ToolCall removal;
    ToolCall reinstall;
};
ReplaceSteps replaceSteps(const DeviceRun& run, const FileArgument& apk, const std::string& package,
                          const InstallOptions& options);

// Removes the installed package with its data and installs the APK once
// more; whether it went in.
bool replaceApp(DeviceRun& run, const FileArgument& apk, const std::string& package, const InstallOptions& options);

// Whether the phone has let the app go, asked when the removal's own answer
// was lost: the phone may still be at it. It is given 10 s.
bool goneFromPhone(DeviceRun& run, const std::string& package, const std::string& user);

// An install's (or uninstall's) answer: whether it was done, and the failure
// code that adb printed.
struct InstallOutcome {
    bool succeeded = false;
    InstallFailure failure;
};

// Runs an install or uninstall call with adb's answer on the console as
// ever, and reads the answer too.
InstallOutcome runInstall(DeviceRun& run, const ToolCall& command);

// Says under adb's line what its refusal means and what to do, for a code
// that has a sentence; the facts that were read for it. apk, when not "", is
// the APK refused; replaceOffered: the sentence may name --replace. said,
// when given, gets the sentence, else adb's own failure line.
InstallFacts explainRefusal(DeviceRun& run, const std::string& apk, const InstallFailure& failure,
                            const InstallOptions& options, bool replaceOffered, std::string* said = nullptr);
