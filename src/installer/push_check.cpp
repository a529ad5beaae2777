/*
 * Checks a batch's pushed copies by SHA-256 once all of them are pushed. Only the last push to
 * each device path is compared, since that copy is the one left there. The computer hashes its
 * files on a second thread while the device hashes its copies, and verifyPushed returns the
 * indexes into pushed of the files that differ or could not be read.
 */
#include "push_check.h"

#include <thread>
#include <unordered_map>

#include "platform/platform.h"
#include "tools/device_files.h"
#include "util/sha256.h"

// Streams the file in pieces, so a large file is never held whole; a read failure gives an empty
// value with that failure.
Result<std::string> fileHash(const std::string& path) {
    Sha256 hash;
    Failure failure = platform::readPieces(path, [&](std::string_view piece) { hash.add(piece); });
    if (failure) return {{}, failure};
    return hash.hexDigest();
}

std::vector<size_t> verifyPushed(DeviceRun& run, const std::vector<PushedFile>& pushed) {
    // The last file pushed to a path is the one there.
    std::unordered_map<std::string, size_t> lastTo;
    // Later indexes overwrite earlier ones: pushes 0 and 2 to one path leave 2, so only push 2 is
    // checked.
    for (size_t i = 0; i < pushed.size(); ++i) lastTo[pushed[i].devicePath] = i;
    std::vector<size_t> files;
    std::vector<std::string> devicePaths;
    for (size_t i = 0; i < pushed.size(); ++i) {
        if (lastTo[pushed[i].devicePath] != i) continue;
        files.push_back(i);
        devicePaths.push_back(pushed[i].devicePath);
    }
    if (files.empty()) return {};
    run.console.say("Verifying " + std::to_string(files.size()) + " pushed file" + (files.size() > 1 ? "s" : "") +
                  " by their SHA-256.\n");
    if (run.dryRun) {
        (void)deviceFileHashes(run.tools, run.target, devicePaths);  // shows the calls
        return {};
    }
    // The computer hashes its files while the device hashes its copies.
    std::vector<Result<std::string>> onComputer(files.size());
    // onComputer is filled only by this thread and read only after the join.
    std::thread hashing([&] {
        for (size_t i = 0; i < files.size(); ++i) onComputer[i] = fileHash(pushed[files[i]].path);
    });
    auto onDevice = deviceFileHashes(run.tools, run.target, devicePaths);
    hashing.join();
    // A device that answered nothing fails no file: the names are only listed.
    if (onDevice.failure) {
        std::string names;
        for (size_t file : files) names += "  " + pushed[file].shown + "\n";
        run.console.say("Could not verify these files: " + *onDevice.failure + ".\n" + names);
        return {};
    }
    std::vector<size_t> failed;
    for (size_t i = 0; i < files.size(); ++i) {
        const PushedFile& file = pushed[files[i]];
        const Result<std::string>& here = onComputer[i];
        const std::optional<std::string>& there = onDevice.value[i];
        std::string reason;
        if (here.failure) reason = "could not be read on the computer: " + *here.failure + ".";
        else if (!there) reason = "could not be read on the device.";
        else if (*there != here.value)
            reason = "differs on the device: SHA-256 " + there->substr(0, 12) + " there, " + here.value.substr(0, 12) +
                     " on the computer.";
        if (reason.empty()) continue;
        run.console.say(file.shown + " " + reason + "\n");
        failed.push_back(files[i]);
    }
    return failed;
}
