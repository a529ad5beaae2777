// The listing line search: a line without the entry never holds it; an
// occurrence of the entry that no occurrence of the archive's path touches
// always counts. Lines never hold a line break.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "check.h"
#include "installer/module.h"

namespace {

// Whether some occurrence of path, overlapping ones included, touches
// [from, to) in line.
bool touched(const std::string& line, const std::string& path, size_t from, size_t to) {
    if (path.empty()) return false;
    for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at + 1)) {
        if (at < to && at + path.size() > from) return true;
    }
    return false;
}

std::string withoutLineBreaks(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string entry = withoutLineBreaks(input.ConsumeRandomLengthString(32));
    std::string path = withoutLineBreaks(input.ConsumeRandomLengthString(64));
    std::string before = withoutLineBreaks(input.ConsumeRandomLengthString(256));
    std::string after = withoutLineBreaks(input.ConsumeRemainingBytesAsString());

    std::string plain = before + after;
    if (plain.find(entry) == std::string::npos) CHECK(!listingLineHolds(plain, entry, path));
    if (path.empty()) CHECK(listingLineHolds(plain, entry, path) == (plain.find(entry) != std::string::npos));

    std::string line = before + entry + after;
    if (!touched(line, path, before.size(), before.size() + entry.size()))
        CHECK(listingLineHolds(line, entry, path));
    return 0;
}
