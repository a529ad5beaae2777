#include "batch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "apk.h"
#include "apk_facts.h"
#include "bundle.h"
#include "classify.h"
#include "device_run.h"
#include "devices/server_list.h"
#include "module.h"
#include "platform/platform.h"
#include "push.h"
#include "question.h"
#include "util/text.h"

namespace {

// Why the file's path cannot stand on our command lines, if it cannot.
Failure cannotPass(const DeviceRun& run, const FileArgument& file, const std::string& pushFolder) {
    // The copy to the device is the longest command that holds the path.
    std::string name = fileNameOf(file.path, std::string(1, platform::pathSeparator()));
    if (!platform::fitsCommandLine(sdcardPushCommand(run.target, file.path, name, pushFolder).words))
        return "The command line for " + file.shown + " would be longer than " + platform::commandLineLimit() +
               ": move it to a folder with a shorter path.";
    return {};
}

// The route by the name as typed: a full path adds folder names, whose dots
// are no extension. A folder is never an archive: it is copied whole. Plain
// files wait in their run: a ZIP is one when its listing shows no module;
// anything else ends the run first.
bool install(DeviceRun& run, const BatchSettings& settings, const ApkSettings& apk, const FileArgument& file,
             PlainFiles& plain) {
    Route route = routeOf(file.shown);
    if (route == Route::Skip) return true;
    if (platform::isFolder(file.path)) route = Route::Other;
    Failure unfit = cannotPass(run, file, settings.pushFolder);
    EntrySearch listed = !unfit && route == Route::Zip ? findModuleProp(run.tools, file.path) : EntrySearch::NotFound;
    bool plainFile = route == Route::Other || (route == Route::Zip && listed == EntrySearch::NotFound);
    if (!unfit && plainFile && plain.hold(file)) return true;
    plain.end();
    // A server that the run's files found gone takes this file too, untried.
    if (run.serverGone) return false;
    if (unfit) return failedWith(run, *unfit);
    if (route == Route::Apk) return installApk(run, file, apk);
    if (isBundle(route)) return installBundle(run, file, route, apk.install);
    if (route == Route::Zip) return installListedModule(run, file, listed, settings.pushFolder);
    return pushFile(run, file, settings.pushFolder);
}

constexpr int kFirstApiWithTargetSdkBlock = 34;  // Android 14

// The install options for this device: --bypass-low-target-sdk-block only
// where Android knows it, since older phones refuse an option they do not know.
InstallOptions optionsFor(const DeviceRun& run, const BatchSettings& settings) {
    InstallOptions options = settings.install;
    options.bypassLowTargetSdk = options.bypassLowTargetSdk && run.apiLevel >= kFirstApiWithTargetSdkBlock;
    return options;
}

// Once per device, when an option depends on its Android and an app is to be installed.
void askAndroidVersion(DeviceRun& run, const BatchSettings& settings, const std::vector<FileArgument>& files) {
    bool installs = false;
    for (const FileArgument& file : files) {
        Route route = routeOf(file.shown);
        installs = installs || route == Route::Apk || isBundle(route);
    }
    if (!settings.install.bypassLowTargetSdk || !installs) return;
    Output answer = output(run.tools, apiLevelCommand(run.target), 64);
    int api = 0;
    for (char c : answer.bytes) {
        if (c < '0' || c > '9' || api > 1000) break;
        api = api * 10 + (c - '0');
    }
    run.apiLevel = answer.status == 0 ? api : 0;
    if (run.apiLevel == 0) {
        run.console.say("Could not ask the device for its Android version, so --bypass-low-target-sdk-block is left "
                      "out.\n");
    } else if (run.apiLevel < kFirstApiWithTargetSdkBlock) {
        run.console.say("The device has " + androidVersion(run.apiLevel) +
                      ", which blocks no app for being made for old Android: --bypass-low-target-sdk-block is left "
                      "out.\n");
    }
}

void installAll(DeviceRun& run, const std::vector<FileArgument>& files, const BatchSettings& settings,
                Removal removal) {
    askAndroidVersion(run, settings, files);
    const ApkSettings apk{optionsFor(run, settings), removal};
    run.verify = settings.verify;
    PlainFiles plain(run, settings.pushFolder);
    for (const FileArgument& file : files) {
        // Once its server is gone, the device's other files fail untried.
        bool failed = run.serverGone ? routeOf(file.shown) != Route::Skip : !install(run, settings, apk, file, plain);
        if (failed) recordFailure(run, file.shown);
    }
    plain.end();
    if (!run.serverGone) verifyPushed(run);
    run.console.finish();
}

// The host names a server, or host:port where two servers share a host.
std::string serverTag(const AdbServer& server, const std::vector<Device>& devices) {
    for (const Device& other : devices) {
        if (other.server.host == server.host && other.server != server) return nameOf(server);
    }
    return server.host;
}

// What to do when an installed app keeps an APK out.
Removal removalFor(const BatchSettings& settings, size_t devices) {
    if (settings.replace) return Removal::Replace;
    if (!settings.devices.console) return Removal::Offer;
    return devices == 1 ? Removal::Ask : Removal::Later;
}

// Starts each line of a device when several share the console: the model
// names a device, with its serial where two of one server share a model, and
// its server where devices of two servers do.
std::string tagOf(const Device& device, const std::vector<Device>& devices) {
    if (devices.size() < 2) return "";
    bool sameServer = false, otherServer = false;
    for (const Device& other : devices) {
        if (&other == &device || other.model != device.model) continue;
        (other.server == device.server ? sameServer : otherServer) = true;
    }
    std::string name = device.model.empty() ? device.serial : device.model;
    if (sameServer && !device.model.empty()) name += " " + device.serial;
    if (otherServer && device.server.named()) name += "@" + serverTag(device.server, devices);
    return "[" + name + "] ";
}

std::string counterLines(const Counters& counters) {
    return "Installed APKs: " + std::to_string(counters.apkCount) +
           "\nInstalled ZIPs: " + std::to_string(counters.zipCount) +
           "\nPushed Files: " + std::to_string(counters.fileCount) + "\n";
}

// The app of a failed file, by the name shown, where it is known.
using AppNames = std::map<std::string, std::string>;

std::string failedLines(const std::vector<std::string>& failed, const AppNames& apps = {}) {
    if (failed.empty()) return "";
    std::string text = "Failed: " + std::to_string(failed.size()) + "\n";
    for (const std::string& path : failed) {
        auto app = apps.find(path);
        text += "  " + path + (app == apps.end() || app->second.empty() ? "" : " (" + app->second + ")") + "\n";
    }
    return text;
}

// Which app each failed APK is, read once per file however many devices it failed on.
AppNames failedApps(Runner& tools, const std::vector<DeviceRun>& runs, const std::vector<FileArgument>& files) {
    AppNames apps;
    for (const FileArgument& file : files) {
        if (routeOf(file.shown) != Route::Apk || apps.count(file.shown)) continue;
        bool failed = std::any_of(runs.begin(), runs.end(), [&](const DeviceRun& run) {
            return std::find(run.failed.begin(), run.failed.end(), file.shown) != run.failed.end();
        });
        if (!failed) continue;
        std::optional<ApkManifest> manifest = manifestOf(tools, file.path);
        apps[file.shown] = manifest && !manifest->packageName.empty() ? appName(*manifest) : "";
    }
    return apps;
}

void printSummary(std::vector<DeviceRun>& runs, const AppNames& apps) {
    if (runs.size() == 1) {
        platform::print("\n" + counterLines(runs[0].counters) + failedLines(runs[0].failed));
        return;
    }
    platform::print("\n");
    Counters total;
    size_t failed = 0;
    for (DeviceRun& run : runs) {
        run.console.say(counterLines(run.counters) + failedLines(run.failed, apps));
        total.apkCount += run.counters.apkCount;
        total.zipCount += run.counters.zipCount;
        total.fileCount += run.counters.fileCount;
        failed += run.failed.size();
    }
    platform::print("All " + std::to_string(runs.size()) + " devices: Installed APKs: " +
                    std::to_string(total.apkCount) + ", Installed ZIPs: " + std::to_string(total.zipCount) +
                    ", Pushed Files: " + std::to_string(total.fileCount) + ", Failed: " + std::to_string(failed) +
                    "\n");
}

// A module is active only after a reboot: one question for all devices
// that installed one.
void offerReboot(std::vector<DeviceRun>& runs, const BatchSettings& settings) {
    std::vector<DeviceRun*> rebooting;
    for (DeviceRun& run : runs) {
        if (run.modulesInstalled > 0) rebooting.push_back(&run);
    }
    if (rebooting.empty()) return;
    std::string devices = rebooting.size() == 1 ? "the device" : "the " + std::to_string(rebooting.size()) + " devices";
    bool yes = settings.reboot;
    if (!yes && !settings.devices.console) {
        platform::print("The new modules load at the next reboot of " + devices + ".\n");
        return;
    }
    if (!yes) yes = askYes("\nReboot " + devices + " now to load the new modules? [y/N] ");
    if (!yes) return;
    for (DeviceRun* run : rebooting) {
        run->console.say("Rebooting.\n");
        if (show(run->tools, run->console, rebootCommand(run->target)) != 0)
            run->console.say("The reboot failed: restart the device by hand.\n");
    }
}

// The APKs that an installed app kept out, by why: one question each, for
// every device, after the run.
struct RemovalKind {
    std::string_view code;
    const char* heading;
};

const RemovalKind kRemovalKinds[] = {
    {"UPDATE_INCOMPATIBLE", "Not installed: signed with another key than the app installed"},
    {"VERSION_DOWNGRADE", "Not installed: older than the app installed"},
};

void offerRemovals(std::vector<DeviceRun>& runs, const BatchSettings& settings) {
    for (const RemovalKind& kind : kRemovalKinds) {
        std::vector<std::pair<DeviceRun*, Refusal>> concerned;
        for (DeviceRun& run : runs) {
            for (const Refusal& refusal : run.refused) {
                if (shortCode(refusal.code) == kind.code) concerned.push_back({&run, refusal});
            }
        }
        if (concerned.empty()) continue;
        platform::print(std::string("\n") + kind.heading + ":\n");
        for (auto& [run, refusal] : concerned) run->console.say("  " + refusal.apk.shown + " (" + refusal.package + ")\n");
        if (!askYes("Remove the installed apps (their data on the devices is deleted) and install these? [y/N] "))
            continue;
        for (auto& [run, refusal] : concerned) {
            if (!replaceApp(*run, refusal.apk, refusal.package, optionsFor(*run, settings))) continue;
            auto failed = std::find(run->failed.begin(), run->failed.end(), refusal.apk.shown);
            if (failed != run->failed.end()) run->failed.erase(failed);
        }
    }
}

}  // namespace

int installFiles(const std::vector<FileArgument>& files, const BatchSettings& settings) {
    platform::print("Installing files \xE2\x80\x94 " + settings.homePage + "\n\n");
    bool needsDevice = settings.devices.joining.way != Joining::Way::None;
    for (const FileArgument& file : files) needsDevice = needsDevice || routeOf(file.shown) != Route::Skip;
    ToolRunner tools;
    Console console;
    Chosen chosen = needsDevice ? chooseDevices(tools, settings.devices) : Chosen{{Device{}}, true};
    // Built whole before the runs that refer to them.
    std::vector<Console> consoles;
    for (const Device& device : chosen.devices) consoles.emplace_back(tagOf(device, chosen.devices));
    std::vector<DeviceRun> runs;
    for (size_t i = 0; i < consoles.size(); ++i) {
        const Device& device = chosen.devices[i];
        runs.push_back({tools, consoles[i], {chosen.usb ? "" : device.serial, device.server}});
    }
    if (runs.empty()) {
        // No device to work on: nothing ran, and every file that needed one failed.
        runs.push_back({tools, console});
        for (const FileArgument& file : files) {
            if (routeOf(file.shown) != Route::Skip) runs[0].failed.push_back(file.shown);
        }
    } else if (runs.size() == 1) {
        installAll(runs[0], files, settings, removalFor(settings, 1));
    } else {
        // Each device at its own pace, so a slow phone holds up no other; at
        // most `jobs` at once, the others in a queue.
        std::atomic<size_t> next{0};
        const Removal removal = removalFor(settings, runs.size());
        auto work = [&] {
            for (size_t i = next++; i < runs.size(); i = next++) installAll(runs[i], files, settings, removal);
        };
        std::vector<std::thread> workers;
        for (size_t n = std::min(settings.jobs, runs.size()); n > 0; --n) workers.emplace_back(work);
        for (std::thread& worker : workers) worker.join();
        offerRemovals(runs, settings);
    }
    printSummary(runs, runs.size() > 1 ? failedApps(tools, runs, files) : AppNames{});
    offerReboot(runs, settings);
    bool anyFailed = chosen.serverUnreachable || chosen.joinFailed;
    for (const DeviceRun& run : runs) anyFailed = anyFailed || !run.failed.empty();
    return anyFailed ? 2 : 0;
}
