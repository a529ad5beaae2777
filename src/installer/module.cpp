#include "module.h"

#include "platform/platform.h"
#include "tools/archive.h"

bool listingLineHolds(const std::string& line, const std::string& entry, const std::string& listedPath) {
    // The header lines print the archive's path: search only the pieces
    // between its occurrences, so a path holding the entry name never counts.
    size_t start = 0;
    while (true) {
        size_t next = listedPath.empty() ? std::string::npos : line.find(listedPath, start);
        size_t end = next == std::string::npos ? line.size() : next;
        if (line.substr(start, end - start).find(entry) != std::string::npos) return true;
        if (next == std::string::npos) return false;
        start = next + listedPath.size();
    }
}

EntrySearch check_zip_contains_file(const std::string& archive, const std::string& entry) {
    std::string listedPath = platform::asListed(archive);
    bool found = false;
    // Read to the end, so that 7za ends by itself and its status is its own.
    int status = platform::readLines(listingCommand(archive), [&](const std::string& line) {
        found = found || listingLineHolds(line, entry, listedPath);
        return false;
    });
    if (status == -1) platform::printError("Error: Failed to execute command\n");
    if (found) return EntrySearch::Found;
    return platform::notFound(status) ? EntrySearch::SevenZipMissing : EntrySearch::NotFound;
}
