// With --verify, after the batch: the pushed files' SHA-256 on the device
// against the computer's bytes.
#pragma once

#include <string>
#include <vector>

#include "device_run.h"

// A file that the push route put on the device, kept with --verify for the
// hashes compared after the batch.
struct PushedFile {
    std::string path;
    std::string shown;
    std::string devicePath;
    size_t failedBefore;  // the failures listed before it: where its own goes
};

// The file's SHA-256 on the computer, or why it could not be read.
Result<std::string> fileHash(const std::string& path);

// Each pushed file's SHA-256 on the device against the computer's bytes.
// The places in pushed of those that differ or could not be read.
std::vector<size_t> verifyPushed(DeviceRun& run, const std::vector<PushedFile>& pushed);
