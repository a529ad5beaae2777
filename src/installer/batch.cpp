#include "batch.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "apk.h"
#include "batch_end.h"
#include "bundle.h"
#include "classify.h"
#include "device_description.h"
#include "device_run.h"
#include "devices/server_list.h"
#include "module.h"
#include "plan.h"
#include "platform/platform.h"
#include "push.h"
#include "push_check.h"
#include "tools/device_files.h"
#include "tools/dry_run_runner.h"
#include "report.h"
#include "util/text.h"

namespace {

void record(DeviceWork& work, const FileArgument& file, const FileOutcome& outcome) {
    Tally& tally = work.tally;
    tally.counters += outcome.counted;
    if (outcome.moduleInstalled) ++tally.modulesInstalled;
    if (outcome.refusal) tally.refused.push_back(*outcome.refusal);
    if (outcome.toVerify) tally.pushed.push_back({file.path, file.shown, *outcome.toVerify, tally.failed.size()});
    work.report->took(file, outcome);
    if (!outcome.failed) return;
    tally.failed.push_back(file.shown);
    if (outcome.app) tally.apps[file.shown] = *outcome.app;
    serverLost(work.run);
}

FileOutcome take(DeviceRun& run, const PlannedFile& step, const BatchSettings& settings, const ApkSettings& apk) {
    const FileArgument& file = *step.file;
    if (Failure unfit = cannotPass(run, file, settings.pushFolder)) return failedWith(run, *unfit);
    if (step.route == Route::Apk) return installApk(run, file, apk);
    if (isBundle(step.route)) return installBundle(run, file, step.route, apk.install);
    if (step.route == Route::Zip) return installListedModule(run, file, step.listed, settings.pushFolder);
    return pushFile(run, file, settings.pushFolder);
}

// With --verify, what the hashes found wrong joins the failures at each
// file's place in the batch's order, unless its own route failed it since.
void addHashFailures(DeviceWork& work, const std::vector<size_t>& differing) {
    Tally& tally = work.tally;
    size_t added = 0;
    for (size_t i : differing) {
        const PushedFile& file = tally.pushed[i];
        work.report->hashDiffers(file.path);
        size_t at = file.failedBefore + added;
        if (at < tally.failed.size() && tally.failed[at] == file.shown) continue;
        tally.failed.insert(tally.failed.begin() + static_cast<std::ptrdiff_t>(at), file.shown);
        ++added;
    }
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
void askAndroidVersion(DeviceRun& run, const BatchSettings& settings, const std::vector<PlannedFile>& plan) {
    bool installs = std::any_of(plan.begin(), plan.end(), [](const PlannedFile& step) {
        return step.route == Route::Apk || isBundle(step.route);
    });
    if (!settings.install.bypassLowTargetSdk || !installs) return;
    run.apiLevel = askApiLevel(run);
    if (run.apiLevel == 0) {
        run.console.say("Could not ask the device for its Android version, so --bypass-low-target-sdk-block is left "
                        "out.\n");
    } else if (run.apiLevel < kFirstApiWithTargetSdkBlock) {
        run.console.say("The device has " + androidVersion(run.apiLevel) +
                        ", which blocks no app for being made for old Android: --bypass-low-target-sdk-block is left "
                        "out.\n");
    }
}

std::vector<const FileArgument*> apksOf(const std::vector<PlannedFile>& plan) {
    std::vector<const FileArgument*> apks;
    for (const PlannedFile& step : plan) {
        if (step.route == Route::Apk) apks.push_back(step.file);
    }
    return apks;
}

// Plain files wait in their run; anything else ends the run first. Once
// its server is gone, the device's other files fail untried.
void installAll(DeviceWork& work, const std::vector<PlannedFile>& plan, const BatchSettings& settings,
                Removal removal) {
    DeviceRun& run = work.run;
    if (run.dryRun) run.console.say("On " + work.name + ":\n");
    work.report->begin();
    askAndroidVersion(run, settings, plan);
    work.install = optionsFor(run, settings);
    const ApkSettings apk{work.install, removal};
    run.verify = settings.verify;
    run.sync = settings.sync;
    if (run.sync) run.appsThere = appsInstalledAlready(run, apksOf(plan), work.install.user);
    PlainFiles plain(run, settings.pushFolder);
    auto endRun = [&] {
        plain.pushHeld([&](const FileArgument& file, const FileOutcome& outcome) { record(work, file, outcome); });
        work.report->save();
    };
    for (const PlannedFile& step : plan) {
        if (step.route == Route::Skip) continue;
        if (run.serverGone) {
            record(work, *step.file, failedSilently());
            continue;
        }
        bool fits = !cannotPass(run, *step.file, settings.pushFolder);
        if (fits && step.route == Route::Other && plain.hold(*step.file)) continue;
        endRun();
        record(work, *step.file, run.serverGone ? failedSilently() : take(run, step, settings, apk));
        work.report->save();
    }
    endRun();
    if (!run.serverGone) addHashFailures(work, verifyPushed(run, work.tally.pushed));
    work.report->save();
    run.console.finish();
}

// The host names a server, or host:port where two servers share a host.
std::string serverTag(const AdbServer& server, const std::vector<Device>& devices) {
    for (const Device& other : devices) {
        if (other.server.host == server.host && other.server != server) return nameOf(server);
    }
    return server.host;
}

// What to do when an installed app keeps an APK out. A dry run asks nobody.
Removal removalFor(const BatchSettings& settings, size_t devices) {
    if (settings.replace) return Removal::Replace;
    if (settings.dryRun) return Removal::Offer;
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
    return "[" + printable(name) + "] ";
}

// The report given its name; one that cannot be is a failure too.
int finished(Report& report, int status) {
    Failure failure = report.finish(status);
    if (!failure) return status;
    platform::print(*failure + "\n");
    return 2;
}

}  // namespace

int installFiles(Runner& tools, DeviceConsole& console, platform::Clock& clock, const std::vector<FileArgument>& files,
                 const BatchSettings& settings) {
    platform::print("Installing files \xE2\x80\x94 " + settings.homePage + "\n\n");
    std::vector<PlannedFile> plan = routeFiles(files);
    Report report(settings.reportFile, settings.version, plan);
    bool needsDevice = settings.devices.joining.way != Joining::Way::None;
    for (const PlannedFile& step : plan) needsDevice = needsDevice || step.route != Route::Skip;
    DeviceRequest request = settings.devices;
    request.dryRun = settings.dryRun;
    Chosen chosen = needsDevice ? chooseDevices(tools, console, clock, request) : Chosen{{Device{}}, true};
    // Built whole before the runs that refer to them.
    std::vector<Console> consoles;
    for (const Device& device : chosen.devices) consoles.emplace_back(tagOf(device, chosen.devices));
    std::vector<DryRunRunner> dryRunners;
    for (Console& each : consoles)
        dryRunners.emplace_back(tools, [&each](const std::string& line) { each.say(line); });
    std::vector<DeviceWork> works;
    for (size_t i = 0; i < consoles.size(); ++i) {
        const Device& device = chosen.devices[i];
        Runner& runner = settings.dryRun ? static_cast<Runner&>(dryRunners[i]) : tools;
        works.push_back(
            {{runner, consoles[i], clock, {chosen.usb ? "" : device.serial, device.server}}, {}, describe(device), {}});
        works.back().run.serial = device.serial;
        works.back().run.dryRun = settings.dryRun;
    }
    if (works.empty()) {
        // No device to work on: nothing ran, and every file that needed one failed.
        works.push_back({{tools, console, clock}, {}, "", {}});
        for (const PlannedFile& step : plan) {
            if (step.route != Route::Skip) works[0].tally.failed.push_back(step.file->shown);
        }
        if (settings.dryRun) platform::print("\n" + failedLines(works[0].tally.failed));
        else printSummary(works, {}, settings.sync);
        return finished(report, 2);
    }
    listModules(tools, plan);
    report.addDevices(chosen.devices);
    for (size_t i = 0; i < works.size(); ++i) works[i].report = &report.device(i);
    if (settings.dryRun) platform::print("A dry run: nothing is sent to a device, installed, removed or unpacked.\n");
    if (works.size() == 1) {
        installAll(works[0], plan, settings, removalFor(settings, 1));
    } else {
        // Each device at its own pace, so a slow phone holds up no other; at
        // most `jobs` at once, the others in a queue.
        std::atomic<size_t> next{0};
        const Removal removal = removalFor(settings, works.size());
        auto work = [&] {
            for (size_t i = next++; i < works.size(); i = next++) installAll(works[i], plan, settings, removal);
        };
        std::vector<std::thread> workers;
        for (size_t n = std::min(settings.jobs, works.size()); n > 0; --n) workers.emplace_back(work);
        for (std::thread& worker : workers) worker.join();
        offerRemovals(works, console);
    }
    if (settings.dryRun) {
        for (DeviceWork& work : works) {
            if (!work.tally.failed.empty()) work.run.console.say("\n" + failedLines(work.tally.failed));
        }
    } else {
        printSummary(works, works.size() > 1 ? failedApps(tools, works, plan) : AppNames{}, settings.sync);
        offerReboot(works, settings, console);
    }
    bool anyFailed = chosen.serverUnreachable || chosen.joinFailed;
    for (const DeviceWork& work : works) anyFailed = anyFailed || !work.tally.failed.empty();
    return finished(report, anyFailed ? 2 : 0);
}
