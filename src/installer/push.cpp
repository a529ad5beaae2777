#include "push.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "tools/device_files.h"
#include "platform/platform.h"
#include "util/case_fold.h"
#include "util/text.h"

namespace {

// More in a row than this go in together.
constexpr size_t kMostAlone = 8;

std::string systemSeparator() { return std::string(1, platform::pathSeparator()); }

std::string deviceNameOf(const FileArgument& file) { return fileNameOf(file.path, systemSeparator()); }

std::string devicePathOf(const std::string& folder, const std::string& name) {
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

void sayPushing(DeviceRun& run, const FileArgument& file, const std::string& folder) {
    if (folder == "/sdcard/") run.console.say("Pushing File to /SDcard:" + file.shown + ".\n");
    else run.console.say("Pushing File to " + folder + ": " + file.shown + "\n");
}

// The device's answers are read line by line.
bool checkable(const std::string& devicePath) { return devicePath.find('\n') == std::string::npos; }

// A copy that arrived whole, kept with --verify for the hashes after the batch.
FileOutcome pushed(const DeviceRun& run, const std::string& devicePath) {
    FileOutcome done;
    done.counted.fileCount = 1;
    if (run.verify) done.toVerify = devicePath;
    return done;
}

// Shared storage does not tell names apart by letter case, nor by how their
// letters are encoded in Unicode (folders under /data/, such as
// /data/local/tmp, do): a copy whose name differs from an earlier one's only
// so would overwrite it. Why the file stays out, or "" when it goes (the
// same name again goes: the later copy is the one kept).
std::string sameNameAsEarlier(DeviceRun& run, const FileArgument& file, const std::string& folder,
                              const std::string& devicePath) {
    if (devicePath.rfind("/data/", 0) == 0) return "";
    std::string folded = caseFolded(devicePath);
    size_t key = std::hash<std::string>{}(folded);
    auto [from, to] = run.pushedNames.equal_range(key);
    for (auto earlier = from; earlier != to; ++earlier) {
        std::string earlierPath = devicePathOf(folder, deviceNameOf(*earlier->second));
        if (caseFolded(earlierPath) != folded) continue;  // another name of the same hash
        if (earlierPath == devicePath) return "";
        const char* how = normalized(earlierPath) == normalized(devicePath)
                              ? "only in how its letters are encoded (an accent as part of its letter or as a mark "
                                "after it, or a character that is not shown)"
                              : "only in letter case";
        return "was not pushed: its name differs from that of " + earlier->second->shown + " " + how +
               ", which the device's shared storage does not tell apart, so it would overwrite that copy.";
    }
    run.pushedNames.emplace(key, &file);
    return "";
}

// Copies to the device: the batch's files, each with the path of its copy there.
struct Copies {
    std::vector<const FileArgument*> files;
    std::vector<std::string> devicePaths;

    void add(const FileArgument* file, std::string devicePath) {
        files.push_back(file);
        devicePaths.push_back(std::move(devicePath));
    }
    size_t size() const { return files.size(); }
};

// Copies that go to one device path: for each copy the first of them, which
// the device's answer names, and whether it is the last, the one that stays.
struct SamePath {
    std::vector<uint32_t> first;
    std::vector<bool> last;
};

SamePath samePaths(const std::vector<std::string>& devicePaths) {
    std::vector<uint32_t> order(devicePaths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return devicePaths[a] < devicePaths[b]; });
    SamePath same{std::vector<uint32_t>(order.size()), std::vector<bool>(order.size())};
    for (size_t k = 0, end = 0; k < order.size(); k = end) {
        for (end = k + 1; end < order.size() && devicePaths[order[end]] == devicePaths[order[k]];) ++end;
        for (size_t j = k; j < end; ++j) {
            same.first[order[j]] = order[k];
            same.last[order[j]] = j + 1 == end;
        }
    }
    return same;
}

bool alone(const SamePath& same, size_t i) { return same.first[i] == i && same.last[i]; }

constexpr const char* kNotThere = "is not on the device.";

// A file's place in its list, and why it did not go or did not arrive: kept
// for those few alone, in order.
using Reasons = std::vector<std::pair<size_t, std::string>>;

// Why the device does not hold a copy whole, as many bytes as the computer,
// for each copy it does not. Where a later copy went to the same path, only
// the later one is there to be measured.
Reasons whyNotWhole(DeviceRun& run, const Copies& copies) {
    SamePath same = samePaths(copies.devicePaths);
    // Each path asked once; a copy of the paths only where two copies share one.
    std::vector<std::string> shared;
    for (size_t i = 0; i < copies.size(); ++i) {
        if (!alone(same, i) && same.first[i] == i) shared.push_back(copies.devicePaths[i]);
    }
    bool allAlone = shared.empty();
    std::vector<std::string> targets;
    if (!allAlone) {
        for (size_t i = 0; i < copies.size(); ++i) {
            if (same.first[i] == i) targets.push_back(copies.devicePaths[i]);
        }
    }
    std::vector<std::optional<uint64_t>> told =
        deviceFileSizes(run.tools, run.target, allAlone ? copies.devicePaths : targets);
    Reasons reasons;
    if (run.dryRun) return reasons;
    std::vector<uint32_t> targetOf;  // where targets were asked: the place of each first copy among them
    if (!allAlone) {
        targetOf.resize(copies.size());
        for (size_t i = 0, t = 0; i < copies.size(); ++i) {
            if (same.first[i] == i) targetOf[i] = static_cast<uint32_t>(t++);
        }
    }
    for (size_t i = 0; i < copies.size(); ++i) {
        const std::optional<uint64_t>& onDevice = told[allAlone ? i : targetOf[same.first[i]]];
        Result<uint64_t> size = platform::readableFileSize(copies.files[i]->path);
        bool measured = same.last[i];
        if (size.failure) reasons.emplace_back(i, "could not be read on the computer: " + *size.failure + ".");
        else if (measured && !onDevice) reasons.emplace_back(i, kNotThere);
        else if (measured && *onDevice != size.value)
            reasons.emplace_back(i, "did not arrive whole: the device holds " + std::to_string(*onDevice) +
                                        " bytes, the computer " + std::to_string(size.value) + ".");
    }
    return reasons;
}

const char kAlreadyOnThePhone[] = "already on the phone";

// With --sync: whether the device holds each copy already as adb's push
// leaves it, of the same size and last changed at the same second. A path
// that two copies go to is pushed, so that the later copy is the one kept.
std::vector<bool> alreadyPushed(DeviceRun& run, const Copies& copies) {
    SamePath same = samePaths(copies.devicePaths);
    std::vector<std::optional<FileState>> states = deviceFileStates(run.tools, run.target, copies.devicePaths);
    std::vector<bool> there(copies.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        const std::string& path = copies.files[i]->path;
        std::optional<uint64_t> size = platform::fileSize(path);
        std::optional<int64_t> time = platform::modifiedTime(path);
        there[i] = alone(same, i) && states[i] && size && time && states[i]->size == *size &&
                   states[i]->modified == *time;
    }
    return there;
}

// The files in as few adb calls as the command line allows, each call after
// the lines of the files it carries; then the device tells their sizes.
std::vector<FileOutcome> pushTogether(DeviceRun& run, const std::vector<const FileArgument*>& files,
                                      const std::string& folder) {
    std::vector<FileOutcome> outcomes(files.size());
    Copies copies;
    Reasons keptOut;                        // the files that do not go, and why
    std::vector<bool> goes(files.size());  // per file
    for (size_t i = 0; i < files.size(); ++i) {
        std::string devicePath = devicePathOf(folder, deviceNameOf(*files[i]));
        std::string why = sameNameAsEarlier(run, *files[i], folder, devicePath);
        goes[i] = why.empty();
        if (goes[i]) copies.add(files[i], std::move(devicePath));
        else keptOut.emplace_back(i, std::move(why));
    }
    // With --sync the copies that the device holds already stay out.
    std::vector<bool> there(files.size());
    if (run.sync) {
        std::vector<bool> held = alreadyPushed(run, copies);
        Copies going;
        for (size_t i = 0, copy = 0; i < files.size(); ++i) {
            if (!goes[i]) continue;
            if (held[copy]) {
                there[i] = true;
                outcomes[i] = leftAlone(run, *files[i], kAlreadyOnThePhone);
            } else {
                going.add(files[i], std::move(copies.devicePaths[copy]));
            }
            ++copy;
        }
        copies = std::move(going);
    }
    std::vector<std::string_view> paths;
    paths.reserve(copies.size());
    for (const FileArgument* file : copies.files) paths.push_back(file->path);
    for (size_t sent = 0; sent < paths.size();) {
        CommandChunk chunk = pushIntoFolderCommand(run.target, paths, sent, folder);
        for (size_t i = sent; i < sent + chunk.count; ++i) sayPushing(run, *copies.files[i], folder);
        // adb pushes many files only into a folder that is there.
        if (sent == 0 && folder != "/sdcard/") show(run.tools, run.console, makeFolderCommand(run.target, folder));
        int status = show(run.tools, run.console, chunk.call);
        sent += chunk.count;
        // With its server gone nothing can be asked of the device: the files
        // sent fail with the rest, which go untried.
        if (status != 0 && serverLost(run)) {
            for (size_t i = 0, copy = 0; i < files.size(); ++i) {
                if (there[i]) continue;
                outcomes[i].failed = true;
                if (goes[i]) outcomes[i].counted.fileCount = copy++ < sent ? 1 : 0;
            }
            return outcomes;
        }
    }
    paths = {};
    Reasons reasons = whyNotWhole(run, copies);
    // The device ends the connection at a file it refuses, and the files
    // after it in the same call never go: each once more, on its own, and
    // then it counts as a single push does. A device whose server was lost
    // after the push tells no sizes: those files were sent, and fail untried.
    size_t missing = 0;
    for (const auto& [copy, reason] : reasons) missing += reason == kNotThere;
    if (missing > 0 && serverLost(run)) missing = 0;
    if (missing > 0) {
        run.console.say(std::to_string(missing) + " of the files " + (missing > 1 ? "are" : "is") +
                        " not on the device: pushing each once more on its own.\n");
    }
    const std::string none;
    auto kept = keptOut.begin();
    auto notWhole = reasons.begin();
    for (size_t i = 0, copy = 0; i < files.size(); ++i) {
        if (there[i]) continue;
        const std::string& reason = !goes[i]                                       ? (kept++)->second
                                    : notWhole != reasons.end() && notWhole->first == copy ? (notWhole++)->second
                                                                                           : none;
        if (reason == kNotThere) {
            // Sent, with the server lost before it could say: it fails untried.
            outcomes[i] = run.serverGone ? failedSilently(1) : pushFile(run, *files[i], folder);
            if (outcomes[i].failed) serverLost(run);
        } else if (!reason.empty()) {
            outcomes[i] = failedWith(run, files[i]->shown + " " + reason);
            outcomes[i].counted.fileCount = goes[i] ? 1 : 0;
        } else {
            outcomes[i] = pushed(run, copies.devicePaths[copy]);
        }
        if (goes[i]) ++copy;
    }
    return outcomes;
}

}  // namespace

FileOutcome pushFile(DeviceRun& run, const FileArgument& file, const std::string& folder) {
    std::string devicePath = devicePathOf(folder, deviceNameOf(file));
    std::string keptOut = sameNameAsEarlier(run, file, folder, devicePath);
    if (!keptOut.empty()) return failedWith(run, file.shown + " " + keptOut);
    Copies alone;
    alone.add(&file, devicePath);
    if (run.sync && !platform::isFolder(file.path) && alreadyPushed(run, alone)[0])
        return leftAlone(run, file, kAlreadyOnThePhone);
    sayPushing(run, file, folder);
    // adb makes missing folders on most phones, but not on every one.
    if (folder != "/sdcard/") show(run.tools, run.console, makeFolderCommand(run.target, folder));
    int status = show(run.tools, run.console, pushCall(run, file, folder));
    FileOutcome done;
    done.counted.fileCount = 1;
    done.failed = status != 0;
    if (done.failed || !run.verify || platform::isFolder(file.path)) return done;
    if (!checkable(devicePath)) {
        run.console.say(file.shown + " cannot be verified: its name holds a line break.\n");
        return done;
    }
    Reasons reasons = whyNotWhole(run, alone);
    std::string reason = reasons.empty() ? "" : reasons[0].second;
    if (reason == kNotThere && serverLost(run)) return failedSilently(1);
    if (!reason.empty()) return failedWith(run, file.shown + " " + reason, done);
    return pushed(run, devicePath);
}

// With --sync a folder goes by adb's own push --sync, which leaves out
// each file that the copy there matches in size and time.
ToolCall pushCall(const DeviceRun& run, const FileArgument& file, const std::string& folder) {
    return filePushCommand(run.target, file.path, deviceNameOf(file), folder, run.sync && platform::isFolder(file.path));
}

// The copy to the device is the longest command that holds the path.
Failure cannotPass(const DeviceRun& run, const FileArgument& file, const std::string& pushFolder) {
    if (!platform::fitsCommandLine(pushCall(run, file, pushFolder).words))
        return "The command line for " + file.shown + " would be longer than " + platform::commandLineLimit() +
               ": move it to a folder with a shorter path.";
    return {};
}

// adb names the copy after the last '/' (and '\' on Windows) of the path,
// where the single push gives the name itself: a file goes in with others
// only where the two agree.
bool goesWithOthers(const FileArgument& file) {
    std::string name = deviceNameOf(file);
    return !name.empty() && fileNameOf(file.path, "/" + systemSeparator()) == name && checkable(name) &&
           !platform::isFolder(file.path);
}

bool PlainFiles::hold(const FileArgument& file) {
    if (!goesWithOthers(file)) return false;
    held_.push_back(&file);
    return true;
}

void PlainFiles::pushHeld(const std::function<void(const FileArgument& file, const FileOutcome& outcome)>& take) {
    if (held_.size() > kMostAlone) {
        std::vector<FileOutcome> together = pushTogether(run_, held_, folder_);
        for (size_t i = 0; i < held_.size(); ++i) take(*held_[i], together[i]);
    } else {
        // Once the device's server is gone, the rest fail untried.
        for (const FileArgument* file : held_) {
            FileOutcome outcome = run_.serverGone ? failedSilently() : pushFile(run_, *file, folder_);
            if (outcome.failed) serverLost(run_);
            take(*file, outcome);
        }
    }
    held_.clear();
}
