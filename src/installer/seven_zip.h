// What the batch says when 7za, which it needs to look into archives, is missing.
#pragma once

#include <string>

// "CANNOT: 7za was not found." and, the first time in the batch (a process
// runs one), where to put it. Safe from several device runs at once.
std::string sevenZipMissing(const std::string& cannot);
