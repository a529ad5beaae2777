#include "archive.h"

#include "platform/platform.h"

namespace {

// Options only where the name needs them, so that any 7za reads the plain
// command: -spd keeps '*' and '?' from naming other files, -- keeps a name
// that begins with '-' from being read as a switch.
std::string archiveArgument(const std::string& archive) {
    std::string options;
    if (archive.find_first_of("*?") != std::string::npos) options += "-spd ";
    if (archive.rfind('-', 0) == 0) options += "-- ";
    return options + platform::quote(archive);
}

}  // namespace

// No filter after it: the status is then 7-Zip's own.
std::string listingCommand(const std::string& archive) { return "7za l " + archiveArgument(archive); }

std::string entryListCommand(const std::string& archive) {
    return "7za l -slt " + archiveArgument(archive);
}

std::string entryContentCommand(const std::string& archive, const std::string& entry) {
    return "7za x -so -spd -- " + platform::quote(archive) + " " + platform::quote(entry) + " " +
           platform::discardErrors();
}

std::string extractCommand(const std::string& archive, const std::string& folder,
                           const std::vector<std::string>& entries) {
    // Entry names are names, never patterns.
    std::string command = "7za x -y -spd " + platform::quote("-o" + folder) + " -- " + platform::quote(archive);
    for (const std::string& entry : entries) command += " " + platform::quote(entry);
    return command + " " + platform::discardOutput();
}
