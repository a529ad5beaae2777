// Every command line given to 7za is built here.
#pragma once

#include <string>

// The archive's listing: a header that names the archive, then a line per entry.
std::string listingCommand(const std::string& archive);
