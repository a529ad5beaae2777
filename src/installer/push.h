// The push route: a file into shared storage, or the folder given with --to.
#pragma once

#include <string>
#include <vector>

#include "device_run.h"
#include "file_argument.h"

// Copies the file into the folder on the device (shared storage unless
// another is given) under its own name; false when adb failed, or, with
// --verify, when the device does not hold as many bytes as the computer.
bool pushFile(DeviceRun& run, const FileArgument& file, const std::string& folder = "/sdcard/");

// Plain files that follow each other in the batch wait here for the end of
// their run. Then more than 8 go in as few adb calls as the command line
// allows, each counted as pushed only when the device holds as many bytes
// as the computer; up to 8 go one by one, as pushFile pushes them.
class PlainFiles {
public:
    PlainFiles(DeviceRun& run, std::string folder) : run_(run), folder_(std::move(folder)) {}
    // Takes a file of the batch (which outlives the run) into the run; false
    // for one that goes alone: a folder, a name with a line break, or one
    // that adb would name otherwise on the device.
    bool hold(const FileArgument& file);
    // Pushes the files held; those that failed are in run.failed, in order.
    // Once the device's server is gone, the rest fail untried.
    void end();

private:
    DeviceRun& run_;
    std::string folder_;
    std::vector<const FileArgument*> held_;
};

// With --verify, after the batch: each pushed file's SHA-256 on the device
// against the computer's bytes.
void verifyPushed(DeviceRun& run);
