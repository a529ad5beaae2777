#include "archive.h"

#include "platform/platform.h"

namespace {

// -spd: '*' and '?' in a name are no patterns. A relative name that starts
// with '-' gets the current folder in front, so that it is never a switch
// (7za's "--" would also end the reading of a list file).
std::string archiveArgument(const std::string& archive) {
    return "-spd " + platform::quote(archive.rfind('-', 0) == 0 ? platform::pathIn(".", archive) : archive);
}

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

std::optional<uint64_t> numberOf(const std::string& text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    uint64_t number = 0;
    for (char digit : text) number = number * 10 + static_cast<uint64_t>(digit - '0');
    return number;
}

// One entry on standard output, never a password prompt.
std::string toOutput(const std::string& archive) { return "7za e -so -y -p -scsUTF-8 " + archiveArgument(archive); }

// The entry that the list file names, on standard output; 7-Zip's own
// messages go nowhere.
std::string entryToOutput(const std::string& archive, const std::string& listFile) {
    return toOutput(archive) + " " + platform::quote("@" + listFile);
}

}  // namespace

void EntryListing::add(const std::string& line) {
    if (startsWith(line, "Path = ")) {
        end();
        entry_.path = line.substr(7);
        open_ = true;
    } else if (!open_) {
        return;
    } else if (line == "Folder = +") {
        entry_.folder = true;
    } else if (line == "Encrypted = +") {
        entry_.encrypted = true;
    } else if (startsWith(line, "Size = ")) {
        entry_.size = numberOf(line.substr(7));
    }
}

void EntryListing::end() {
    if (open_) onEntry_(entry_);
    entry_ = {};
    open_ = false;
}

std::string entryListCommand(const std::string& archive) {
    return "7za l -ba -slt -p -sccUTF-8 " + archiveArgument(archive);
}

int eachEntry(Runner& tools, const std::string& archive, const EntryHandler& onEntry) {
    EntryListing listing(onEntry);
    int status = tools.eachLine(entryListCommand(archive), [&](const std::string& line) { listing.add(line); });
    listing.end();
    return status;
}

std::string listFileText(const std::string& entry) { return "\"" + entry + "\"\n"; }

std::string readEntryCommand(const std::string& archive, const std::string& listFile) {
    return entryToOutput(archive, listFile) + " " + platform::discardErrors();
}

std::string entryContentCommand(const std::string& archive, const std::string& entry) {
    return toOutput(archive) + " " + platform::quote(entry) + " " + platform::discardErrors();
}
