#include "module.h"

#include <algorithm>
#include <optional>

#include "platform/platform.h"
#include "push.h"
#include "seven_zip.h"
#include "tools/archive.h"
#include "util/sha256.h"
#include "util/text.h"

namespace {

// What su answers when the root manager denies the shell (Magisk:
// "Permission denied"), and the shell's status for a command it cannot find,
// which is also KernelSU's and APatch's answer until the shell is granted.
constexpr int kSuDenied = 13;
constexpr int kNotFound = 127;
// A root module's file, at the archive's root; a few lines.
constexpr const char* kModuleProp = "module.prop";
constexpr size_t kModulePropLimit = 64 * 1024;

const char kGrantShell[] = "grant root to Shell (com.android.shell) in the root manager's app, under Superuser";

// The first manager that answers, probing in order; nullptr when none does,
// after saying why. refused: su denied the shell, so no manager could answer.
const RootManager* answeringManager(DeviceRun& run, bool& refused) {
    bool allNotFound = true;
    for (const RootManager& manager : rootManagers()) {
        int status = runQuietly(run.tools, probeCommand(run.target, manager));
        if (status == 0) {
            run.console.say(std::string(manager.foundMessage) + "\n");
            return &manager;
        }
        // Denied by su itself: every other manager would be denied too.
        refused = status == kSuDenied;
        if (refused) break;
        allNotFound = allNotFound && status == kNotFound;
    }
    if (refused) {
        run.console.say("The root manager refused root to adb's shell (su: Permission denied), so the module is not "
                      "installed. To install it, " + std::string(kGrantShell) +
                      " (in Magisk you may instead set Superuser access to \"Apps and ADB\"), then try again.\n");
        return nullptr;
    }
    run.console.say("Magisk, APatch and KernelSU are not installed on the device.\n");
    if (allNotFound) {
        run.console.say("adb's shell found no su. If the device is rooted with KernelSU or APatch, " +
                      std::string(kGrantShell) + ", then try again.\n");
    }
    return nullptr;
}

// The value of the first line "KEY=VALUE" of a module.prop, blanks at its
// end left out; nothing when there is none.
std::optional<std::string> propValue(const std::string& prop, const std::string& key) {
    for (std::string line : linesOf(prop)) {
        if (line.rfind(key + "=", 0) != 0) continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

// The module.prop at the archive's root; nothing when 7-Zip could not read it.
std::optional<std::string> moduleProp(Runner& tools, const std::string& zip) {
    Output prop = output(tools, entryContentCommand(zip, kModuleProp), kModulePropLimit);
    if (prop.status != 0) return std::nullopt;
    return prop.bytes;
}

// The module's id from its module.prop (the first id= line), when it is
// one that the managers take; "" otherwise.
std::string idIn(const std::string& prop) {
    std::optional<std::string> id = propValue(prop, "id");
    return id && isModuleId(*id) ? *id : "";
}

// The module's id; nothing when 7-Zip could not read its module.prop.
std::optional<std::string> moduleId(Runner& tools, const std::string& zip) {
    std::optional<std::string> prop = moduleProp(tools, zip);
    if (!prop) return std::nullopt;
    return idIn(*prop);
}

// With --sync: "module ID (version code N)" when the device holds the
// module of that id at the same versionCode, installed or waiting for the
// next boot.
std::optional<std::string> moduleAlready(DeviceRun& run, const FileArgument& zip) {
    std::optional<std::string> prop = moduleProp(run.tools, zip.path);
    std::string id = prop ? idIn(*prop) : "";
    std::optional<std::string> version = prop ? propValue(*prop, "versionCode") : std::nullopt;
    if (id.empty() || !version || version->empty()) return std::nullopt;
    Output there = output(run.tools, onCondition(installedModuleCommand(run.target, id), "with --sync, what it holds"),
                          kModulePropLimit);
    std::optional<std::string> thereVersion = propValue(there.bytes, "versionCode");
    if (there.status != 0 || thereVersion != version) return std::nullopt;
    return "module " + id + " (version code " + *version + ")";
}

// Where a module waits for the next boot, as its manager leaves it: its
// files under modules_update, or the update mark beside the installed one.
std::vector<ToolCall> stagedChecks(const Target& target, const std::string& id) {
    return {rootFileTestCommand(target, "/data/adb/modules_update/" + id + "/module.prop"),
            rootFileTestCommand(target, "/data/adb/modules/" + id + "/update")};
}

// A manager's success is believed once the module waits for the next boot.
FileOutcome confirmStaged(DeviceRun& run, const FileArgument& zip, FileOutcome done) {
    std::optional<std::string> read = moduleId(run.tools, zip.path);
    if (!read || read->empty()) {
        run.console.say(std::string("Whether the module is in place cannot be checked: its module.prop ") +
                        (read ? "names no valid id" : "could not be read from the archive") + ".\n");
        done.moduleInstalled = true;
        return done;
    }
    const std::string& id = *read;
    std::vector<ToolCall> checks = stagedChecks(run.target, id);
    bool staged = std::any_of(checks.begin(), checks.end(),
                              [&](const ToolCall& check) { return runQuietly(run.tools, check) == 0; });
    if (!staged) {
        return failedWith(run, "The root manager reported success, but the module " + id +
                                   " is not on the device (nothing in /data/adb/modules_update/" + id +
                                   "/). Install it from the root manager's app.", done);
    }
    run.console.say("Module " + id + " installed: active after a reboot.\n");
    done.moduleInstalled = true;
    return done;
}

// How long a run waits for another one's module install on the same phone.
constexpr int kStagingWait = 10 * 60 * 1000;

// The staging path is the same for every run: two runs at once on one phone
// would install each other's archive. Runs of this computer take it in
// turn, by a lock named for the phone (its serial is a stranger's word, so
// it is hashed, never a path).
class StagingTurn {
public:
    explicit StagingTurn(DeviceRun& run) {
        if (run.dryRun) return;  // nothing is staged
        const AdbServer& via = run.target.server;
        std::string server =
            via.named() ? nameOf(via) : "local:" + platform::environmentVariable("ANDROID_ADB_SERVER_PORT");
        auto sayWaiting = [&] {
            run.console.say("Waiting for another run of Vantrel that is installing a module on this phone.\n");
        };
        std::string phone = sha256Hex(server + "\n" + run.serial);
        Result<bool> taken = platform::takeRunLock(phone, lock_, sayWaiting, kStagingWait);
        if (taken.failure) run.console.say(*taken.failure + " The module goes without waiting for other runs.\n");
        refused_ = !taken.failure && !taken.value;
    }
    ~StagingTurn() { platform::releaseRunLock(lock_); }
    // The other run held the phone longer than any module install takes.
    bool refused() const { return refused_; }

private:
    platform::RunLock lock_;
    bool refused_ = false;
};

// A dry run asks no root manager (su would prompt on the phone): each is
// shown as the run would try it, then what follows an install, and the
// copy made when none answers.
void showEveryManager(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder) {
    bool first = true;
    for (const RootManager& manager : rootManagers()) {
        runQuietly(run.tools, onCondition(probeCommand(run.target, manager), first ? "" : "if not"));
        runQuietly(run.tools, onCondition(moduleInstallCommand(run.target, manager),
                                          "if " + std::string(manager.name) + " answers"));
        first = false;
    }
    std::optional<std::string> id = moduleId(run.tools, zip.path);
    if (id && !id->empty()) {
        for (const ToolCall& check : stagedChecks(run.target, *id))
            runQuietly(run.tools, onCondition(check, "after the install"));
    }
    runQuietly(run.tools, onCondition(pushCall(run, zip, pushFolder), "if none answers"));
}

FileOutcome stageAndInstall(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder) {
    if (run.sync) {
        if (std::optional<std::string> module = moduleAlready(run, zip))
            return leftAlone(run, zip, "already installed: " + *module);
    }
    run.console.say("Pushing ZIP: " + zip.shown + "\n");
    StagingTurn turn(run);
    if (turn.refused())
        return failedWith(run, "Another run has been installing a module on this phone for 10 minutes, so this one "
                               "is not installed. Run again once it has ended.");
    runQuietly(run.tools, stagingRemovalCommand(run.target));
    if (show(run.tools, run.console, stagingPushCommand(run.target, zip.path)) != 0) {
        // Whatever lies at the staging path now is not this archive.
        run.console.say("Failed to copy the module archive to the device.\n");
        FileOutcome pushed = pushFile(run, zip, pushFolder);
        pushed.failed = true;
        return pushed;
    }
    if (run.dryRun) {
        showEveryManager(run, zip, pushFolder);
        return {};
    }
    bool refused = false;
    const RootManager* manager = answeringManager(run, refused);
    if (refused) return failedSilently();
    if (!manager) return pushFile(run, zip, pushFolder);
    FileOutcome done;
    done.counted.zipCount = 1;
    if (show(run.tools, run.console, moduleInstallCommand(run.target, *manager)) != 0) {
        done.failed = true;
        return done;
    }
    return confirmStaged(run, zip, done);
}

}  // namespace

bool isModuleId(std::string_view id) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto inId = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'; };
    return id.size() >= 2 && letter(id[0]) && std::all_of(id.begin() + 1, id.end(), inId);
}

EntrySearch findModuleProp(Runner& tools, const std::string& archive) {
    bool found = false;
    int status = eachEntry(tools, archive, [&](const ArchiveEntry& entry) {
        found = found || (entry.path == kModuleProp && !entry.folder);
    });
    if (found) return EntrySearch::Found;
    return status == platform::kNotStarted ? EntrySearch::SevenZipMissing : EntrySearch::NotFound;
}

FileOutcome installModule(DeviceRun& run, const FileArgument& zip, const std::string& pushFolder) {
    return installListedModule(run, zip, findModuleProp(run.tools, zip.path), pushFolder);
}

FileOutcome installListedModule(DeviceRun& run, const FileArgument& zip, EntrySearch listed,
                            const std::string& pushFolder) {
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
