#include "apk.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdint>
#include <unordered_map>

#include "apk_facts.h"
#include "platform/platform.h"
#include "push_check.h"
#include "saved_apps.h"
#include "tools/device_files.h"
#include "util/text.h"

namespace {

// adb's answer is a few lines; of a flood the end is kept, where the verdict is.
constexpr size_t kAnswerLimit = 64 * 1024;
// Every installed app with its path: a few hundred lines.
constexpr size_t kListingLimit = 4 << 20;
// 7-Zip runs that read APKs' manifests at once.
constexpr size_t kManifestReaders = 4;

// Removing the installed app lets these in.
bool keptOutByInstalledApp(const InstallFailure& failure) {
    std::string_view code = shortCode(failure.code);
    return code == "UPDATE_INCOMPATIBLE" || code == "VERSION_DOWNGRADE";
}

// The verdict as adb's own line showed it.
std::string adbsLine(const InstallFailure& failure) {
    if (failure.code.empty()) return "";
    return "Failure [" + failure.code + (failure.detail.empty() ? "" : ": " + failure.detail) + "]";
}

}  // namespace

InstallOutcome runInstall(DeviceRun& run, const ToolCall& command) {
    std::string answer;
    bool failureLine = false;
    int status = watch(run.tools, run.console, command, [&](const std::string& line) {
        failureLine = failureLine || line.rfind("Failure [", 0) == 0;
        answer += line + "\n";
        if (answer.size() > kAnswerLimit) answer.erase(0, answer.size() - kAnswerLimit);
    });
    // Without the shell protocol (Android 6 and older) adb's status is 0
    // whatever the phone said: its answer decides.
    bool succeeded = status == 0 && !failureLine;
    return {succeeded, succeeded ? InstallFailure{} : findInstallFailure(answer)};
}

InstallFacts explainRefusal(DeviceRun& run, const std::string& apk, const InstallFailure& failure,
                            const InstallOptions& options, bool replaceOffered, std::string* said) {
    InstallFacts facts = installFacts(run, apk, failure);
    facts.downgradeGiven = options.downgrade;
    facts.replaceOffered = replaceOffered;
    facts.bypassOffered = !options.bypassLowTargetSdk;
    std::string sentence = explainInstallFailure(failure, facts);
    if (!sentence.empty()) run.console.say(sentence + "\n");
    if (said) *said = sentence.empty() ? adbsLine(failure) : sentence;
    return facts;
}

ReplaceSteps replaceSteps(const DeviceRun& run, const FileArgument& apk, const std::string& package,
                         const InstallOptions& options) {
    return {onCondition(uninstallCommand(run.target, package, options.user), "if the installed app keeps it out"),
            onCondition(apkCommand(run.target, apk.path, options), "and then")};
}

namespace {

// The dry run's install goes well: what --replace would do if the installed
// app kept it out shows after it, with the package the APK names.
void showReplace(DeviceRun& run, const FileArgument& apk, const ApkSettings& settings) {
    if (settings.removal != Removal::Replace) return;
    std::optional<ApkManifest> manifest = manifestOf(run.tools, apk.path);
    std::string package = manifest && !manifest->packageName.empty() ? manifest->packageName : "PACKAGE";
    ReplaceSteps steps = replaceSteps(run, apk, package, settings.install);
    showSave(run, package, settings.install.user);
    (void)runInstall(run, steps.removal);
    (void)runInstall(run, steps.reinstall);
}

}  // namespace

namespace {

// Each installed app's base APK, by package, from the lines
// "package:PATH=PACKAGE" (the path may hold '=' itself).
std::unordered_map<std::string, std::string> baseApks(const std::string& answer) {
    std::unordered_map<std::string, std::string> bases;
    for (std::string line : linesOf(answer)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t equals = line.rfind('=');
        if (line.rfind("package:/", 0) != 0 || equals == std::string::npos) continue;
        bases.emplace(line.substr(equals + 1), line.substr(8, equals - 8));
    }
    return bases;
}

// The SHA-256 of each of the device's files, sorted; nothing when one could
// not be told.
std::optional<std::vector<std::string>> hashesThere(DeviceRun& run, const std::vector<std::string>& devicePaths) {
    auto told = deviceFileHashes(run.tools, run.target, devicePaths, true);
    if (told.failure) return std::nullopt;
    std::vector<std::string> hashes;
    for (const std::optional<std::string>& hash : told.value) {
        if (!hash) return std::nullopt;
        hashes.push_back(*hash);
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// The SHA-256 of each file of the computer's, sorted; nothing when one
// could not be read.
std::optional<std::vector<std::string>> hashesHere(const std::vector<std::string>& files) {
    std::vector<std::string> hashes;
    for (const std::string& file : files) {
        Result<std::string> hash = fileHash(file);
        if (hash.failure) return std::nullopt;
        hashes.push_back(hash.value);
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

}  // namespace

AppsThere appsInstalledAlready(DeviceRun& run, const std::vector<const FileArgument*>& apks, const std::string& user) {
    struct Wanted {
        const FileArgument* apk;
        std::string package, app;
    };
    if (apks.empty()) return {};
    // The device lists its apps while the APKs' manifests are read, a few at once.
    std::string listing;
    std::thread listed([&] { listing = output(run.tools, installedPackagesCommand(run.target, user), kListingLimit).bytes; });
    std::vector<std::optional<ApkManifest>> manifests(apks.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> readers;
    for (size_t n = std::min<size_t>(kManifestReaders, apks.size()); n > 0; --n) {
        readers.emplace_back([&] {
            for (size_t i = next++; i < apks.size(); i = next++) manifests[i] = manifestOf(run.tools, apks[i]->path);
        });
    }
    for (std::thread& reader : readers) reader.join();
    listed.join();
    std::vector<Wanted> wanted;
    for (size_t i = 0; i < apks.size(); ++i) {
        const std::optional<ApkManifest>& manifest = manifests[i];
        if (manifest && isPackageName(manifest->packageName))
            wanted.push_back({apks[i], manifest->packageName, appName(*manifest)});
    }
    if (wanted.empty()) return {};
    std::unordered_map<std::string, std::string> bases = baseApks(listing);
    std::vector<std::string> paths;
    std::vector<size_t> pathOf(wanted.size(), SIZE_MAX);
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto base = bases.find(wanted[i].package);
        if (base == bases.end()) continue;
        pathOf[i] = paths.size();
        paths.push_back(base->second);
    }
    if (paths.empty()) return {};
    auto there = deviceFileHashes(run.tools, run.target, paths, true);
    AppsThere found;
    for (size_t i = 0; i < wanted.size() && !there.failure; ++i) {
        if (pathOf[i] == SIZE_MAX || !there.value[pathOf[i]]) continue;
        Result<std::string> here = fileHash(wanted[i].apk->path);
        if (!here.failure && here.value == *there.value[pathOf[i]]) found.emplace(wanted[i].apk, wanted[i].app);
    }
    return found;
}

std::optional<std::string> bundleInstalledAlready(DeviceRun& run, const std::vector<std::string>& apks,
                                                  const std::string& user) {
    std::optional<ApkManifest> manifest = manifestOf(run.tools, apks[0]);
    if (!manifest || !isPackageName(manifest->packageName)) return std::nullopt;
    Output paths = output(run.tools, packagePathCommand(run.target, manifest->packageName, user), kAnswerLimit);
    Result<std::vector<std::string>> installed = apkPathsOf(paths.bytes);
    if (paths.status != 0 || installed.failure || installed.value.size() != apks.size()) return std::nullopt;
    std::optional<std::vector<std::string>> there = hashesThere(run, installed.value);
    std::optional<std::vector<std::string>> here = hashesHere(apks);
    if (!there || !here || *there != *here) return std::nullopt;
    return appName(*manifest);
}

FileOutcome installApk(DeviceRun& run, const FileArgument& apk, const ApkSettings& settings) {
    auto there = run.appsThere.find(&apk);
    if (there != run.appsThere.end()) return leftAlone(run, apk, "already installed: " + there->second);
    run.console.say("Installing APK: " + apk.shown + "\n");
    FileOutcome done;
    done.counted.apkCount = 1;
    InstallOutcome outcome = runInstall(run, apkCommand(run.target, apk.path, settings.install));
    if (run.dryRun) showReplace(run, apk, settings);
    if (outcome.succeeded) return done;
    done.failed = true;
    std::string reason;
    InstallFacts facts = explainRefusal(run, apk.path, outcome.failure, settings.install,
                                        settings.removal == Removal::Offer, &reason);
    done.said = FileOutcome::Said{reason, outcome.failure.code};
    std::string package = facts.apk ? facts.apk->packageName : "";
    if (facts.apk) done.app = package.empty() ? "" : appName(*facts.apk);
    if (!keptOutByInstalledApp(outcome.failure) || package.empty()) return done;
    switch (settings.removal) {
        case Removal::Offer:
            return done;
        case Removal::Later:
            done.refusal = Refusal{apk, package, outcome.failure.code};
            return done;
        case Removal::Ask:
            if (!askYes(run.console, "Remove the installed " + package +
                                         " (its data on the phone is deleted) and install this one? [y/N] ")) {
                return done;
            }
            break;
        case Removal::Replace:
            break;
    }
    done.failed = !replaceApp(run, apk, package, settings.install);
    return done;
}

namespace {

// An interruption waits for the end of the step: held while it lasts.
struct Held {
    explicit Held(const char* notice) { platform::holdInterruptions(notice); }
    ~Held() { platform::releaseInterruptions(); }
};

// A copy cut in two would be no way back; one that an interruption waited
// for is made whole, and then the run stops with nothing removed.
std::optional<SavedApp> savedFirst(DeviceRun& run, const std::string& package, const FileArgument& apk,
                                   const std::string& user) {
    Held held("\nA copy of the old app is being saved: nothing is removed, and then the run stops.\n");
    Result<SavedApp> saved = saveInstalledApp(run, package, user);
    if (saved.failure) {
        run.console.say("Could not save the installed " + package + " first: " + *saved.failure +
                        ". Nothing was removed, so " + apk.shown + " is not installed.\n");
        return std::nullopt;
    }
    run.console.say("Saved the installed " + package + " (version code " + saved.value.versionCode + ") in " +
                    saved.value.folder + ".\n");
    return saved.value;
}

// How long a phone may take to finish a removal whose adb was ended.
constexpr int kRemovalWait = 10000;
constexpr int kRemovalCheckEvery = 500;

// Whether the phone names the app as installed.
bool onPhone(DeviceRun& run, const std::string& package, const std::string& user) {
    Output paths = output(run.tools, packagePathCommand(run.target, package, user), kAnswerLimit);
    return paths.bytes.find("package:") != std::string::npos;
}

}  // namespace

bool goneFromPhone(DeviceRun& run, const std::string& package, const std::string& user) {
    for (int waited = 0; onPhone(run, package, user); waited += kRemovalCheckEvery) {
        if (waited >= kRemovalWait) return false;
        run.clock.sleep(kRemovalCheckEvery);
    }
    return true;
}

namespace {

// Nothing when the app could not be removed.
std::optional<InstallOutcome> removeAndReinstall(DeviceRun& run, const FileArgument& apk, const std::string& package,
                                                 const InstallOptions& options) {
    const ReplaceSteps steps = replaceSteps(run, apk, package, options);
    bool removed = runInstall(run, steps.removal).succeeded;
    // The removal's adb may have been ended by the same signal, the phone's
    // removal going on without it.
    if (!removed && platform::interruptionWaiting()) removed = goneFromPhone(run, package, options.user);
    if (!removed) return std::nullopt;
    InstallOutcome outcome = runInstall(run, steps.reinstall);
    // The same interruption may end the reinstall's adb too (a console's
    // Ctrl-C reaches every process on it): without the phone's verdict, the
    // phone is asked, and the APK goes once more.
    for (int again = 0; again < 2 && !outcome.succeeded && outcome.failure.code.empty() &&
                        platform::interruptionWaiting();
         ++again) {
        if (onPhone(run, package, options.user)) return InstallOutcome{true, {}};
        outcome = runInstall(run, steps.reinstall);
    }
    return outcome;
}

}  // namespace

bool replaceApp(DeviceRun& run, const FileArgument& apk, const std::string& package, const InstallOptions& options) {
    // For one user only, so that the app and data of the others stay.
    std::string forUser = options.user.empty() ? "" : " for user " + options.user;
    std::optional<SavedApp> saved = savedFirst(run, package, apk, options.user);
    if (!saved) return false;
    // Interrupted between the removal and the install, the phone would keep
    // neither the old app (the removal goes on there) nor the new one: an
    // interruption waits for the install, and for the old one put back.
    Held held("\nThe old app is being replaced: the new one is installed first, then the run stops.\n");
    run.console.say("Removing " + package + forUser + ", then installing " + apk.shown + " again.\n");
    std::optional<InstallOutcome> reinstalled = removeAndReinstall(run, apk, package, options);
    if (!reinstalled) {
        run.console.say("Could not remove the installed " + package + forUser + ", so " + apk.shown +
                        " is not installed.\n");
        return false;
    }
    const InstallOutcome& outcome = *reinstalled;
    if (outcome.succeeded) return true;
    if (!options.user.empty() && keptOutByInstalledApp(outcome.failure)) {
        run.console.say("The phone still holds " + package + " for another user, and Android keeps one copy of an "
                        "app for all its users, so this APK cannot go in for user " + options.user + ". The other "
                        "user's app and data were left as they are; removing the app for every user (adb uninstall " +
                        package + ") would let this APK in, and deletes their data too.\n");
    } else {
        explainRefusal(run, apk.path, outcome.failure, options, false);
    }
    putBack(run, *saved, options);
    return false;
}
