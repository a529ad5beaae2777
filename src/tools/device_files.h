// What the device tells of files it holds: their sizes (stat, or ls -l on a
// device without stat) and their SHA-256 (sha256sum), for many files in as
// few adb calls as the command line allows; each query beside its command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adb.h"
#include "runner.h"
#include "util/result.h"

// A line "SIZE MODE PATH" for each file on the device that is there (stat).
CommandChunk fileSizesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first);
// A line "SIZE MTIME MODE PATH" for each file on the device that is there
// (stat): what it holds before the batch, asked by a dry run too.
CommandChunk fileStatesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first);
// ls -l lines of the files, for a device without stat.
CommandChunk fileListingCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first);
// A line "HASH  PATH" for each file that could be read (sha256sum).
CommandChunk fileHashesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first);

// Each file's size on the device, in the order of the paths; none for a
// file the device does not hold or did not tell of.
std::vector<std::optional<uint64_t>> deviceFileSizes(Runner& tools, const Target& target,
                                                     const std::vector<std::string>& devicePaths);
// A file's size and its modification time, in seconds since 1970.
struct FileState {
    uint64_t size = 0;
    int64_t modified = 0;
};
// Each file's state on the device, in the order of the paths; none for a
// file it does not hold, and for every file of a device without stat.
std::vector<std::optional<FileState>> deviceFileStates(Runner& tools, const Target& target,
                                                      const std::vector<std::string>& devicePaths);
// Each file's SHA-256 on the device (lower-case hexadecimal), none for a
// file it could not read; a failure when the device has no sha256sum.
// before: files the device held before the batch (an installed app's APKs),
// which a dry run asks of it too.
Result<std::vector<std::optional<std::string>>> deviceFileHashes(Runner& tools, const Target& target,
                                                                 const std::vector<std::string>& devicePaths,
                                                                 bool before = false);

// One line of the tools' output read: the path it names (ls -l may name
// the file alone) and what it tells of it; false for any other line.
// A line of anything but a file (a folder where the file should be) is none.
bool readSizeLine(const std::string& line, std::string& path, uint64_t& size);     // "SIZE MODE PATH"
bool readListingLine(const std::string& line, std::string& path, uint64_t& size);  // ls -l
bool readHashLine(const std::string& line, std::string& path, std::string& hash);  // "HASH  PATH"
bool readStateLine(const std::string& line, std::string& path, FileState& state);  // "SIZE MTIME MODE PATH"
