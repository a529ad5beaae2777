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

bool listingLineHolds(const std::string& line, const std::string& entry, const std::string& listedPath) {
    // The header lines print the archive's path: search only the pieces
    // between its occurrences, so a path holding the entry name never counts.
    size_t start = 0;
    while (true) {
        size_t next = listedPath.empty() ? std::string::npos : line.find(listedPath, start);
        size_t end = next == std::string::npos ? line.size() : next;
        if (line.substr(start, end - start).find(entry) != std::string::npos) return true;
        if (next == std::string::npos) return false;
        start = next + listedPath.size();
    }
}

EntrySearch searchArchive(Runner& tools, const std::string& archive, const std::string& entry) {
    std::string listedPath = platform::asListed(archive);
    bool found = false;
    int status = tools.eachLine(listingCommand(archive), [&](const std::string& line) {
        found = found || listingLineHolds(line, entry, listedPath);
    });
    if (status == platform::kNotStarted) tools.sayError("Error: Failed to execute command\n");
    if (found) return EntrySearch::Found;
    return platform::notFound(status) ? EntrySearch::SevenZipMissing : EntrySearch::NotFound;
}

bool installModule(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder) {
    return installListedModule(run, zip, searchArchive(run.tools, zip.path, "module.prop"), pushFolder);
}

bool installListedModule(DeviceRun& run, const FileArgument& zip, EntrySearch listed, const std::string& pushFolder) {
    switch (listed) {
        case EntrySearch::Found:
            return stageAndInstall(run, zip, pushFolder);
        case EntrySearch::SevenZipMissing:
            return failedWith(run, sevenZipMissing("Cannot tell whether " + zip.shown + " is a root module"));
        case EntrySearch::NotFound:
            break;
    }
    return pushFile(run, zip, pushFolder);
}
