#include "archive.h"

#include "platform/platform.h"

std::string listingCommand(const std::string& archive) {
    // Options only where the name needs them, so that any 7za reads the
    // plain command: -spd keeps '*' and '?' from listing other archives,
    // -- keeps a name that begins with '-' from being read as a switch.
    std::string options;
    if (archive.find_first_of("*?") != std::string::npos) options += "-spd ";
    if (archive.rfind('-', 0) == 0) options += "-- ";
    // No filter after it: the status is then 7-Zip's own.
    return "7za l " + options + platform::quote(archive);
}
