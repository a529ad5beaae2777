// Every command line given to 7za is built here.
#pragma once

#include <string>
#include <vector>

// The archive's listing: a header that names the archive, then a line per entry.
std::string listingCommand(const std::string& archive);
// Every entry, one "Path = NAME" line each (after the archive's own header).
std::string entryListCommand(const std::string& archive);
// One entry's bytes on standard output, 7-Zip's own messages left out; an
// entry at the archive's root only, nothing when it has none of that name.
std::string entryContentCommand(const std::string& archive, const std::string& entry);
// Extracts the named entries, with their folders, into folder.
std::string extractCommand(const std::string& archive, const std::string& folder,
                           const std::vector<std::string>& entries);
