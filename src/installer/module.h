#pragma once

#include <string>

// What 7-Zip's listing of an archive tells about an entry.
enum class EntrySearch { Found, NotFound, SevenZipMissing };

// Found when a line of the archive's listing names the entry; NotFound also
// when 7za ran but could not read the file as an archive; SevenZipMissing
// when 7za could not be found or started, so nobody looked.
EntrySearch check_zip_contains_file(const std::string& archive, const std::string& entry);
// Whether a listing line holds the entry once every occurrence of the
// archive's own path (as the listing prints it) is taken out.
bool listingLineHolds(const std::string& line, const std::string& entry, const std::string& listedPath);
