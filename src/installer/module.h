#pragma once

#include <string>

// 1 when a line of the archive's listing names the entry, else 0.
int check_zip_contains_file(const std::string& archive, const std::string& entry);
// Whether a listing line holds the entry once every occurrence of the
// archive's own path (as the listing prints it) is taken out.
bool listingLineHolds(const std::string& line, const std::string& entry, const std::string& listedPath);
