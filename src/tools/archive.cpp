#include "archive.h"

#include "platform/platform.h"
#include "util/text.h"

namespace {

using Words = std::vector<std::string>;

// -spd: '*' and '?' in a name are no patterns. A relative name that starts
// with '-' gets the current folder in front, so that it is never a switch
// (7za's "--" would also end the reading of a list file).
Words archiveArgument(const std::string& archive) {
    return {"-spd", archive.rfind('-', 0) == 0 ? platform::pathIn(".", archive) : archive};
}

std::optional<uint64_t> numberOf(const std::string& text) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    uint64_t number = 0;
    for (char digit : text) number = number * 10 + static_cast<uint64_t>(digit - '0');
    return number;
}

// One entry, or those that follow, on standard output, never a password
// prompt; 7-Zip's own messages go nowhere.
ToolCall toOutput(const std::string& archive, const std::string& entry) {
    Words words{"7za", "e", "-so", "-y", "-p", "-scsUTF-8"};
    for (const std::string& word : archiveArgument(archive)) words.push_back(word);
    words.push_back(entry);
    return {words, Errors::Dropped};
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

ToolCall entryListCommand(const std::string& archive) {
    Words words{"7za", "l", "-ba", "-slt", "-p", "-sccUTF-8"};
    for (const std::string& word : archiveArgument(archive)) words.push_back(word);
    return asked({words});
}

int eachEntry(Runner& tools, const std::string& archive, const EntryHandler& onEntry) {
    EntryListing listing(onEntry);
    int status = eachLine(tools, entryListCommand(archive), [&](const std::string& line) { listing.add(line); });
    listing.end();
    return status;
}

std::string listFileText(const std::string& entry) { return "\"" + entry + "\"\n"; }

ToolCall readEntryCommand(const std::string& archive, const std::string& listFile) {
    return asked(toOutput(archive, "@" + listFile));
}

ToolCall unpackEntriesCommand(const std::string& archive, const std::string& listFile) {
    return toOutput(archive, "@" + listFile);
}

ToolCall entryContentCommand(const std::string& archive, const std::string& entry) {
    return asked(toOutput(archive, entry));
}
