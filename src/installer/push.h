// The push route: a file into shared storage, or the folder given with --to.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device_run.h"
#include "file_argument.h"
#include "util/result.h"

// Copies the file into the folder on the device (shared storage unless
// another is given) under its own name; failed when adb failed, or, with
// --verify, when the device does not hold as many bytes as the computer.
FileOutcome pushFile(DeviceRun& run, const FileArgument& file, const std::string& folder = "/sdcard/");

// The single copy of the file into the folder, under its own name.
ToolCall pushCall(const DeviceRun& run, const FileArgument& file, const std::string& folder);

// Why the file's path cannot stand on our command lines, whatever its
// route, if it cannot.
Failure cannotPass(const DeviceRun& run, const FileArgument& file, const std::string& pushFolder);

// Whether a file can go in one adb push with others: not a folder, nor a
// name with a line break, nor one that adb would name otherwise on the
// device.
bool goesWithOthers(const FileArgument& file);

// Plain files that follow each other in the batch wait here for the end of
// their run. Then more than 8 go in as few adb calls as the command line
// allows, each counted as a single push is and failed unless the device
// holds as many bytes as the computer; up to 8 go one by one, as pushFile
// pushes them.
class PlainFiles {
public:
    PlainFiles(DeviceRun& run, std::string folder) : run_(run), folder_(std::move(folder)) {}
    // Takes a file of the batch (which outlives the run) into the run; false
    // for one that goes alone: a folder, a name with a line break, or one
    // that adb would name otherwise on the device.
    bool hold(const FileArgument& file);
    // Pushes the files held, and hands each with its outcome to take, in
    // order. Once the device's server is gone, the rest fail untried.
    void pushHeld(const std::function<void(const FileArgument& file, const FileOutcome& outcome)>& take);

private:
    DeviceRun& run_;
    std::string folder_;
    std::vector<const FileArgument*> held_;
};
