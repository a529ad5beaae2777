// Every argument list given to 7za is built here, and its listing read.
// Names from inside an archive never go on a command line: 7za finds the
// entry it is to take out in a list file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runner.h"
#include "tool_call.h"

// What 7-Zip's technical listing tells of one entry of an archive.
struct ArchiveEntry {
    std::string path;  // as 7-Zip shows it (on Windows with backslashes)
    bool folder = false;
    bool encrypted = false;
    std::optional<uint64_t> size;
};

using EntryHandler = std::function<void(const ArchiveEntry& entry)>;

// Takes the technical listing apart line by line: a block of "Key = value"
// lines per entry, "Path = NAME" first; each entry is handed on whole.
class EntryListing {
public:
    explicit EntryListing(EntryHandler onEntry) : onEntry_(std::move(onEntry)) {}
    void add(const std::string& line);
    void end();

private:
    EntryHandler onEntry_;
    ArchiveEntry entry_;
    bool open_ = false;  // entry_ has begun
};

// The technical listing without a header, so that neither the archive's own
// path nor its comment (which 7-Zip prints as it stands, lines and all) is
// ever read as an entry; names in UTF-8; never a password prompt.
ToolCall entryListCommand(const std::string& archive);
// Lists the archive and hands on each entry; 7za's exit status.
int eachEntry(Runner& tools, const std::string& archive, const EntryHandler& onEntry);

// The line of a list file that names one entry: quoted, so that 7-Zip
// keeps blanks at its ends. Written in UTF-8.
std::string listFileText(const std::string& entry);
// Writes the entries that listFile names to standard output, one after the
// other in the archive's order: read to be known (a table of contents)...
ToolCall readEntryCommand(const std::string& archive, const std::string& listFile);
// ...or to be unpacked into files, which a dry run does not do.
ToolCall unpackEntriesCommand(const std::string& archive, const std::string& listFile);
// The root entry of that name on standard output, 7-Zip's own messages left
// out; nothing when the archive has none. The name is one of the program's
// own (module.prop, AndroidManifest.xml): one read from an archive goes in
// a list file instead.
ToolCall entryContentCommand(const std::string& archive, const std::string& entry);
