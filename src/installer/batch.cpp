#include "batch.h"

#include <thread>

#include "apk.h"
#include "bundle.h"
#include "classify.h"
#include "device_run.h"
#include "module.h"
#include "platform/platform.h"
#include "push.h"
#include "util/text.h"

namespace {

// The route by the name as typed: a full path adds folder names, whose dots
// are no extension. A folder is never an archive: it is copied whole.
bool install(DeviceRun& run, const BatchSettings& settings, const FileArgument& file) {
    Route route = routeOf(file.shown);
    if (route == Route::Skip) return true;
    if (platform::isFolder(file.path)) route = Route::Other;
    if (!platform::passesUnchanged(file.path)) {
        // The interpreter would change it: whatever ran would act on another file.
        return failedWith(run, "Cannot pass this file name safely to the command interpreter: " + file.shown);
    }
    // The copy to the device is the longest command that holds the path.
    std::string name = fileNameOf(file.path, std::string(1, platform::pathSeparator()));
    if (!platform::fitsCommandLine(sdcardPushCommand(run.target, file.path, name, settings.pushFolder)))
        return failedWith(run, "The command line for " + file.shown + " would be longer than " +
                                   platform::commandLineLimit() + ": move it to a folder with a shorter path.");
    if (route == Route::Apk) return installApk(run, file, settings.install);
    if (isBundle(route)) return installBundle(run, file, route, settings.install);
    if (route == Route::Zip) return installModule(run, file, settings.pushFolder);
    return pushFile(run, file, settings.pushFolder);
}

void installAll(DeviceRun& run, const std::vector<FileArgument>& files, const BatchSettings& settings) {
    for (const FileArgument& file : files) {
        if (!install(run, settings, file)) run.failed.push_back(file.shown);
    }
    run.tools.finish();
}

// Starts each line of a device when several share the console: the model
// names a device, with its serial where two share a model.
std::string tagOf(const Device& device, const std::vector<Device>& devices) {
    if (devices.size() < 2) return "";
    int sameModel = 0;
    for (const Device& other : devices) sameModel += other.model == device.model;
    std::string name = device.model.empty() ? device.serial : device.model;
    if (sameModel > 1 && !device.model.empty()) name += " " + device.serial;
    return "[" + name + "] ";
}

std::string counterLines(const Counters& counters) {
    return "Installed APKs: " + std::to_string(counters.apkCount) +
           "\nInstalled ZIPs: " + std::to_string(counters.zipCount) +
           "\nPushed Files: " + std::to_string(counters.fileCount) + "\n";
}

std::string failedLines(const std::vector<std::string>& failed) {
    if (failed.empty()) return "";
    std::string text = "Failed: " + std::to_string(failed.size()) + "\n";
    for (const std::string& path : failed) text += "  " + path + "\n";
    return text;
}

void printSummary(std::vector<DeviceRun>& runs) {
    if (runs.size() == 1) {
        platform::print("\n" + counterLines(runs[0].counters) + failedLines(runs[0].failed));
        return;
    }
    platform::print("\n");
    Counters total;
    size_t failed = 0;
    for (DeviceRun& run : runs) {
        run.tools.say(counterLines(run.counters) + failedLines(run.failed));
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
    if (!yes) {
        platform::print("\nReboot " + devices + " now to load the new modules? [y/N] ");
        std::string answer;
        if (!platform::readLine(answer)) platform::print("\n");
        yes = answer == "y" || answer == "Y" || answer == "yes";
    }
    if (!yes) return;
    for (DeviceRun* run : rebooting) {
        run->tools.say("Rebooting.\n");
        if (run->tools.run(rebootCommand(run->target)) != 0)
            run->tools.say("The reboot failed: restart the device by hand.\n");
    }
}

}  // namespace

int installFiles(const std::vector<FileArgument>& files, const BatchSettings& settings) {
    platform::print("Installing files \xE2\x80\x94 " + settings.homePage + "\n\n");
    bool needsDevice = false;
    for (const FileArgument& file : files) needsDevice = needsDevice || routeOf(file.shown) != Route::Skip;
    ToolRunner console;
    Chosen chosen = needsDevice ? chooseDevices(console, settings.devices) : Chosen{{Device{}}, true};
    // Built whole before the runs that refer to them.
    std::vector<ToolRunner> runners;
    for (const Device& device : chosen.devices) runners.emplace_back(tagOf(device, chosen.devices));
    std::vector<DeviceRun> runs;
    for (size_t i = 0; i < runners.size(); ++i) {
        runs.push_back({runners[i], {chosen.usb ? "" : chosen.devices[i].serial}});
    }
    if (runs.empty()) {
        // No device to work on: nothing ran, and every file that needed one failed.
        runs.push_back({console});
        for (const FileArgument& file : files) {
            if (routeOf(file.shown) != Route::Skip) runs[0].failed.push_back(file.shown);
        }
    } else if (runs.size() == 1) {
        installAll(runs[0], files, settings);
    } else {
        // Each device at its own pace: a slow phone holds up no other.
        std::vector<std::thread> workers;
        for (DeviceRun& run : runs) workers.emplace_back(installAll, std::ref(run), std::cref(files), std::cref(settings));
        for (std::thread& worker : workers) worker.join();
    }
    printSummary(runs);
    offerReboot(runs, settings);
    bool anyFailed = false;
    for (const DeviceRun& run : runs) anyFailed = anyFailed || !run.failed.empty();
    return anyFailed ? 2 : 0;
}
