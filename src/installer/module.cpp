#include "module.h"

#include "platform/platform.h"
#include "push.h"
#include "seven_zip.h"
#include "tools/archive.h"

namespace {

// The first manager that answers, probing in order; nullptr when none does.
const RootManager* answeringManager(DeviceRun& run) {
    for (const RootManager& manager : rootManagers()) {
        if (run.tools.run(probeCommand(run.target, manager)) != 0) continue;
        run.tools.say(std::string(manager.foundMessage) + "\n");
        return &manager;
    }
    return nullptr;
}

bool stageAndInstall(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder) {
    run.tools.say("Pushing ZIP: " + zip.shown + "\n");
    run.tools.run(stagingRemovalCommand(run.target));
    if (run.tools.run(stagingPushCommand(run.target, zip.path)) != 0) {
        // Whatever lies at the staging path now is not this archive.
        run.tools.say("Failed to copy the module archive to the device.\n");
        pushFile(run, zip, pushFolder);
        return false;
    }
    const RootManager* manager = answeringManager(run);
    if (!manager) {
        run.tools.say("Magisk, APatch and KernelSU are not installed on the device.\n");
        return pushFile(run, zip, pushFolder);
    }
    int status = run.tools.run(moduleInstallCommand(run.target, *manager));
    ++run.counters.zipCount;
    if (status == 0) ++run.modulesInstalled;
    return status == 0;
}

}  // namespace

EntrySearch findModuleProp(Runner& tools, const std::string& archive) {
    bool found = false;
    int status = eachEntry(tools, archive, [&](const ArchiveEntry& entry) {
        found = found || (entry.path == "module.prop" && !entry.folder);
    });
    if (status == platform::kNotStarted) tools.sayError("Error: Failed to execute command\n");
    if (found) return EntrySearch::Found;
    return platform::notFound(status) ? EntrySearch::SevenZipMissing : EntrySearch::NotFound;
}

bool installModule(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder) {
    switch (findModuleProp(run.tools, zip.path)) {
        case EntrySearch::Found:
            return stageAndInstall(run, zip, pushFolder);
        case EntrySearch::SevenZipMissing:
            return failedWith(run, sevenZipMissing("Cannot tell whether " + zip.shown + " is a root module"));
        case EntrySearch::NotFound:
            break;
    }
    return pushFile(run, zip, pushFolder);
}
