// The technical listing taken apart: one entry per "Path = " line, in
// order, each named by the rest of that line, whatever the other lines hold.
#include <string>
#include <vector>

#include "check.h"
#include "tools/archive.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    EntryListing listing([&](const ArchiveEntry& entry) { paths.push_back(entry.path); });
    std::vector<std::string> expected;
    for (const std::string& line : linesOf(text)) {
        listing.add(line);
        if (line.rfind("Path = ", 0) == 0) expected.push_back(line.substr(7));
    }
    listing.end();
    CHECK(paths == expected);
    return 0;
}
