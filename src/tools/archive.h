// Every command line given to 7za is built here.
#pragma once

#include <string>

// The archive's listing, cut down to the lines that hold the entry name.
std::string listingCommand(const std::string& archive, const std::string& entry);
