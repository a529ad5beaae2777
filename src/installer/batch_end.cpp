/*
 * Closes a batch once every device has finished: it names the apps of failed APKs, prints each
 * device's counts and the totals, and asks the questions that cover all devices at once.
 * printSummary takes the AppNames that failedApps returns. offerRemovals edits each tally's failed
 * list, so anything reading those lists afterwards sees only the files still failing. Per-device
 * text goes through each DeviceRun's console, and totals go through platform::print.
 */
#include "batch_end.h"

#include <algorithm>

#include "apk.h"
#include "apk_facts.h"
#include "install_failures.h"
#include "platform/platform.h"

namespace {

// The "Already there" line appears only with sync, so a batch without it never shows a zero count
// for files it did not check.
std::string counterLines(const Counters& counters, bool sync) {
    return "Installed APKs: " + std::to_string(counters.apkCount) +
           "\nInstalled ZIPs: " + std::to_string(counters.zipCount) +
           "\nPushed Files: " + std::to_string(counters.fileCount) + "\n" +
           (sync ? "Already there: " + std::to_string(counters.alreadyThere) + "\n" : "");
}

// The refusals for which an installed app may be removed, each under its heading.
struct RemovalKind {
    std::string_view code;
    const char* heading;
};

// The order here is the order of the questions in offerRemovals: a signing-key mismatch is asked
// about before a downgrade.
const RemovalKind kRemovalKinds[] = {
    {"UPDATE_INCOMPATIBLE", "Not installed: signed with another key than the app installed"},
    {"VERSION_DOWNGRADE", "Not installed: older than the app installed"},
};

}  // namespace

// A path missing from apps, or mapped to "", gets no parenthesis; e.g. {"a.apk","b.zip"} with apps
// {a.apk: "Maps"} gives "Failed: 2", "  a.apk (Maps)", "  b.zip".
std::string failedLines(const std::vector<std::string>& failed, const AppNames& apps) {
    if (failed.empty()) return "";
    std::string text = "Failed: " + std::to_string(failed.size()) + "\n";
    for (const std::string& path : failed) {
        auto app = apps.find(path);
        text += "  " + path + (app == apps.end() || app->second.empty() ? "" : " (" + app->second + ")") + "\n";
    }
    return text;
}

AppNames failedApps(Runner& tools, const std::vector<DeviceWork>& works, const std::vector<PlannedFile>& plan) {
    AppNames apps;
    for (const PlannedFile& step : plan) {
        const FileArgument& file = *step.file;
        // Only APK-route files are looked up, and each shown name only once, even if the plan
        // lists it twice.
        if (step.route != Route::Apk || apps.count(file.shown)) continue;
        bool failed = std::any_of(works.begin(), works.end(), [&](const DeviceWork& work) {
            const std::vector<std::string>& listed = work.tally.failed;
            return std::find(listed.begin(), listed.end(), file.shown) != listed.end();
        });
        if (!failed) continue;
        // A name that a device already recorded is used; when several devices recorded one, the
        // last in works order is kept.
        for (const DeviceWork& work : works) {
            auto known = work.tally.apps.find(file.shown);
            if (known != work.tally.apps.end()) apps[file.shown] = known->second;
        }
        if (apps.count(file.shown)) continue;
        // The manifest is read only when no device knew the app. A manifest that cannot be read,
        // or one with no package name, is stored as "", so failedLines prints the path alone.
        std::optional<ApkManifest> manifest = manifestOf(tools, file.path);
        apps[file.shown] = manifest && !manifest->packageName.empty() ? appName(*manifest) : "";
    }
    return apps;
}

void printSummary(std::vector<DeviceWork>& works, const AppNames& apps, bool sync) {
    // With a single device there is no total line: its counts and failures are printed directly,
    // without app names.
    if (works.size() == 1) {
        platform::print("\n" + counterLines(works[0].tally.counters, sync) + failedLines(works[0].tally.failed));
        return;
    }
    platform::print("\n");
    Counters total;
    size_t failed = 0;
    for (DeviceWork& work : works) {
        const Tally& tally = work.tally;
        // Each device's block goes through its own console, while the counters and failure counts
        // are summed for the line below.
        work.run.console.say(counterLines(tally.counters, sync) + failedLines(tally.failed, apps));
        total += tally.counters;
        failed += tally.failed.size();
    }
    platform::print("All " + std::to_string(works.size()) + " devices: Installed APKs: " +
                    std::to_string(total.apkCount) + ", Installed ZIPs: " + std::to_string(total.zipCount) +
                    ", Pushed Files: " + std::to_string(total.fileCount) +
                    (sync ? ", Already there: " + std::to_string(total.alreadyThere) : "") +
                    ", Failed: " + std::to_string(failed) +
                    "\n");
}

void offerReboot(std::vector<DeviceWork>& works, const BatchSettings& settings, DeviceConsole& console) {
    std::vector<DeviceRun*> rebooting;
    for (DeviceWork& work : works) {
        if (work.tally.modulesInstalled > 0) rebooting.push_back(&work.run);
    }
    // When no device installed a module, nothing is said.
    if (rebooting.empty()) return;
    std::string devices = rebooting.size() == 1 ? "the device" : "the " + std::to_string(rebooting.size()) + " devices";
    bool yes = settings.reboot;
    // Without settings.reboot and with settings.devices.console off, there is no question: the
    // user is only told.
    if (!yes && !settings.devices.console) {
        platform::print("The new modules load at the next reboot of " + devices + ".\n");
        return;
    }
    if (!yes) yes = askYes(console, "\nReboot " + devices + " now to load the new modules? [y/N] ");
    if (!yes) return;
    for (DeviceRun* run : rebooting) {
        run->console.say("Rebooting.\n");
        // A failed reboot on one device is reported and does not stop the others.
        if (show(run->tools, run->console, rebootCommand(run->target)) != 0)
            run->console.say("The reboot failed: restart the device by hand.\n");
    }
}

void offerRemovals(std::vector<DeviceWork>& works, DeviceConsole& console) {
    for (const RemovalKind& kind : kRemovalKinds) {
        std::vector<std::pair<DeviceWork*, Refusal>> concerned;
        for (DeviceWork& work : works) {
            for (const Refusal& refusal : work.tally.refused) {
                // Refusals are gathered across all devices by the kind's code, so one question
                // covers every device.
                if (shortCode(refusal.code) == kind.code) concerned.push_back({&work, refusal});
            }
        }
        if (concerned.empty()) continue;
        platform::print(std::string("\n") + kind.heading + ":\n");
        for (auto& [work, refusal] : concerned)
            work->run.console.say("  " + refusal.apk.shown + " (" + refusal.package + ")\n");
        // Declining skips only this kind; the next kind is still asked.
        if (!askYes(console,
                    "Remove the installed apps (their data on the devices is deleted) and install these? [y/N] "))
            continue;
        for (auto& [work, refusal] : concerned) {
            // Only a successful replaceApp takes the file off the failed list, and only its first
            // occurrence; the counters are left unchanged.
            if (!replaceApp(work->run, refusal.apk, refusal.package, work->install)) continue;
            std::vector<std::string>& failed = work->tally.failed;
            auto listed = std::find(failed.begin(), failed.end(), refusal.apk.shown);
            if (listed != failed.end()) failed.erase(listed);
        }
    }
}

