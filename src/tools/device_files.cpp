/*
 * Asks the device's shell about files in batches and reads the answers back into vectors that line
 * up with the given paths. Each of the three loops builds a CommandChunk from first, indexes that
 * batch's paths in a PathIndex, parses every output line with a reader that yields a path, maps
 * the path back to its slot and moves first on by the chunk's count. A slot stays empty when no
 * line names it, and a batch whose answer was cut (kAnswerTooLong) is emptied again. Sizes fall
 * back from stat to ls -l when stat is missing; states then come back all empty, hashes as a
 * failure message.
 */
#include "device_files.h"

#include <algorithm>
#include <unordered_map>

#include "util/text.h"

namespace {

bool allDigits(const std::string& text) {
    // At most 19 digits, which always fit in a uint64_t, so stoull on a size that passed this
    // never goes out of range.
    return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

bool shaped(const std::string& word, const char* pattern) {
    // A '9' in the pattern takes any digit and every other character must match itself: "07:45"
    // fits "99:99", while "7:45" fails on its length.
    if (word.size() != std::char_traits<char>::length(pattern)) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        bool digit = word[i] >= '0' && word[i] <= '9';
        if (pattern[i] == '9' ? !digit : word[i] != pattern[i]) return false;
    }
    return true;
}

// A folder or a link where the file should be is no copy of it. (A mark
// for an access list or a security context may follow the ten letters.)
bool regularFile(const std::string& mode) { return mode.size() >= 10 && mode[0] == '-'; }

// The shell's answer when the device lacks the tool: "sh: stat: not found",
// or mksh's "inaccessible or not found". With shell protocol v2 the status
// 127 says it too, and the line stays on standard error.
bool saysMissing(const std::string& line, const std::string& tool) {
    // Only the line's end is compared, so whatever shell name or prefix comes before the colon
    // makes no difference.
    for (const std::string& end : {": " + tool + ": not found", ": " + tool + ": inaccessible or not found"}) {
        if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    }
    return false;
}

// Where each path of a command stands among all the paths; by its file
// name too, for an ls that shows only that.
class PathIndex {
public:
    PathIndex(const std::vector<std::string>& paths, size_t first, size_t count) {
        for (size_t i = first; i < first + count; ++i) {
            // emplace never replaces a key, so when two paths, or a path and another path's file
            // name, collide, the earlier index keeps it.
            index_.emplace(paths[i], i);
            index_.emplace(fileNameOf(paths[i], "/"), i);
        }
    }
    // Empty for a path outside this batch, so a line about some other file is ignored.
    std::optional<size_t> find(const std::string& path) const {
        auto found = index_.find(path);
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::unordered_map<std::string, size_t> index_;
};

// What an answer that could not be read whole told of its files is not taken.
template <typename T>
void forget(std::vector<std::optional<T>>& told, size_t first, size_t count) {
    // Only this batch's slots are emptied; the answers of earlier batches stand.
    std::fill(told.begin() + static_cast<std::ptrdiff_t>(first),
              told.begin() + static_cast<std::ptrdiff_t>(first + count), std::nullopt);
}

using Build = CommandChunk (*)(const Target&, const std::vector<std::string>&, size_t);
using Read = bool (*)(const std::string&, std::string&, uint64_t&);

}  // namespace

CommandChunk fileSizesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    // "%s %A %n" prints the size, the ten mode letters and the name, as in "1234 -rw-r--r--
    // /sdcard/a.apk"; the format is quoted as one word for the device's shell.
    CommandChunk chunk = shellOnFilesCommand(target, {"stat", "-c", shellQuoted("%s %A %n")}, devicePaths, first);
    chunk.call.when = "their sizes on the device";
    return chunk;
}

CommandChunk fileStatesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    // %Y adds the modification time in seconds between the size and the mode, the order
    // readStateLine expects.
    CommandChunk chunk = shellOnFilesCommand(target, {"stat", "-c", shellQuoted("%s %Y %A %n")}, devicePaths, first);
    chunk.call.asks = true;
    return chunk;
}

CommandChunk fileListingCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    // Used only once stat proves missing; readListingLine reads its lines.
    return shellOnFilesCommand(target, {"ls", "-l"}, devicePaths, first);
}

CommandChunk fileHashesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    CommandChunk chunk = shellOnFilesCommand(target, {"sha256sum"}, devicePaths, first);
    chunk.call.when = "their SHA-256 on the device";
    return chunk;
}

bool readSizeLine(const std::string& line, std::string& path, uint64_t& size) {
    size_t space = line.find(' ');
    // An npos from the first find carries through, so a line without two blanks is refused by the
    // single test below.
    size_t modeEnd = space == std::string::npos ? space : line.find(' ', space + 1);
    // Trace: "1234 -rw-r--r-- /sdcard/a b.apk" gives space 4, modeEnd 15, size 1234 and path
    // "/sdcard/a b.apk"; the rest of the line is taken whole, so blanks in a name survive, and a
    // line ending right after the mode is refused.
    if (modeEnd == std::string::npos || modeEnd + 1 == line.size() || !allDigits(line.substr(0, space)) ||
        !regularFile(line.substr(space + 1, modeEnd - space - 1)))
        return false;
    size = std::stoull(line.substr(0, space));
    path = line.substr(modeEnd + 1);
    return true;
}

bool readStateLine(const std::string& line, std::string& path, FileState& state) {
    size_t sizeEnd = line.find(' ');
    size_t timeEnd = sizeEnd == std::string::npos ? sizeEnd : line.find(' ', sizeEnd + 1);
    size_t modeEnd = timeEnd == std::string::npos ? timeEnd : line.find(' ', timeEnd + 1);
    // Example: "1234 56789 -rw-r--r-- /x" gives size 1234, modified 56789 and path "/x".
    if (modeEnd == std::string::npos || modeEnd + 1 == line.size() || !allDigits(line.substr(0, sizeEnd)) ||
        !allDigits(line.substr(sizeEnd + 1, timeEnd - sizeEnd - 1)) ||
        !regularFile(line.substr(timeEnd + 1, modeEnd - timeEnd - 1)))
        return false;
    state.size = std::stoull(line.substr(0, sizeEnd));
    state.modified = std::stoll(line.substr(sizeEnd + 1, timeEnd - sizeEnd - 1));
    path = line.substr(modeEnd + 1);
    return true;
}

// "MODE [LINKS] USER GROUP SIZE YYYY-MM-DD HH:MM NAME": toybox's ls and the
// older toolbox's differ in the links column only, so the size is read as
// the word before the date.
bool readListingLine(const std::string& line, std::string& path, uint64_t& size) {
    std::vector<std::pair<size_t, size_t>> words;  // start, end
    // At most eight words are split off, enough to reach the time word in either form; the name
    // itself is cut from the line, blanks and all.
    for (size_t at = 0; at < line.size() && words.size() < 8;) {
        size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t end = std::min(line.find(' ', start), line.size());
        words.emplace_back(start, end);
        at = end;
    }
    auto word = [&](size_t i) { return line.substr(words[i].first, words[i].second - words[i].first); };
    if (words.empty() || !regularFile(word(0))) return false;
    // The date cannot come before word 4 (MODE USER GROUP SIZE without links). In the form
    // "-rw-r--r-- 1 root root 1234 YYYY-MM-DD HH:MM a.apk" the date is word 5, the size 1234 is
    // word 4 and the path is "a.apk"; without the links column the date is word 4 and the size
    // word 3.
    for (size_t i = 4; i + 1 < words.size(); ++i) {
        if (!shaped(word(i), "9999-99-99") || !shaped(word(i + 1), "99:99")) continue;
        // A date with no digits just before it, or with no name after the time, refuses the line
        // instead of trying a later pair.
        if (!allDigits(word(i - 1)) || words[i + 1].second + 1 >= line.size()) return false;
        size = std::stoull(word(i - 1));
        path = line.substr(words[i + 1].second + 1);
        return true;
    }
    return false;
}

// A name with a backslash or a line break comes escaped, after a '\' that
// starts the line.
bool readHashLine(const std::string& line, std::string& path, std::string& hash) {
    bool escaped = !line.empty() && line[0] == '\\';
    size_t start = escaped ? 1 : 0;
    // 64 hex digits, a blank, then ' ' or '*', and at least one character of name: 67 characters
    // after the optional leading '\'.
    if (line.size() < start + 67 || (line[start + 64] != ' ') || (line[start + 65] != ' ' && line[start + 65] != '*'))
        return false;
    hash = line.substr(start, 64);
    // Only lowercase hex digits are accepted.
    if (hash.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    path.clear();
    for (size_t i = start + 66; i < line.size(); ++i) {
        if (escaped && line[i] == '\\' && i + 1 < line.size()) {
            // An escaped "n" becomes a line break; any other escaped character, '\' included,
            // stands for itself.
            path += line[i + 1] == 'n' ? '\n' : line[i + 1];
            ++i;
        } else {
            path += line[i];
        }
    }
    return true;
}

std::vector<std::optional<uint64_t>> deviceFileSizes(Runner& tools, const Target& target,
                                                     const std::vector<std::string>& devicePaths) {
    std::vector<std::optional<uint64_t>> sizes(devicePaths.size());
    bool hasStat = true;
    for (size_t first = 0; first < devicePaths.size();) {
        // Once stat is found missing, hasStat never turns true again, so every later batch also
        // uses ls.
        Build build = hasStat ? fileSizesCommand : fileListingCommand;
        Read read = hasStat ? readSizeLine : readListingLine;
        CommandChunk chunk = build(target, devicePaths, first);
        PathIndex index(devicePaths, first, chunk.count);
        bool missing = false;
        int status = eachLine(tools, chunk.call, [&](const std::string& line) {
            std::string path;
            uint64_t size = 0;
            if (!read(line, path, size)) {
                // Only a line on the output can be seen here; when the message stays on standard
                // error, the status 127 tells instead.
                missing = missing || saysMissing(line, hasStat ? "stat" : "ls");
            } else if (auto i = index.find(path)) {
                sizes[*i] = size;
            }
        });
        // first is not moved, so the same batch is asked again by ls, whose chunk may carry a
        // different number of paths.
        if (hasStat && (status == 127 || missing)) {
            hasStat = false;  // the same files again, by ls
            continue;
        }
        if (status == kAnswerTooLong) forget(sizes, first, chunk.count);
        first += chunk.count;
    }
    return sizes;
}

std::vector<std::optional<FileState>> deviceFileStates(Runner& tools, const Target& target,
                                                      const std::vector<std::string>& devicePaths) {
    std::vector<std::optional<FileState>> states(devicePaths.size());
    for (size_t first = 0; first < devicePaths.size();) {
        CommandChunk chunk = fileStatesCommand(target, devicePaths, first);
        PathIndex index(devicePaths, first, chunk.count);
        int status = eachLine(tools, chunk.call, [&](const std::string& line) {
            std::string path;
            FileState state;
            // Lines that do not read as a state are skipped; states have no ls fallback.
            if (!readStateLine(line, path, state)) return;
            if (auto i = index.find(path)) states[*i] = state;
        });
        // A device without stat tells nothing: its files all go.
        if (status == 127) return std::vector<std::optional<FileState>>(devicePaths.size());
        if (status == kAnswerTooLong) forget(states, first, chunk.count);
        first += chunk.count;
    }
    return states;
}

Result<std::vector<std::optional<std::string>>> deviceFileHashes(Runner& tools, const Target& target,
                                                                 const std::vector<std::string>& devicePaths,
                                                                 bool before) {
    std::vector<std::optional<std::string>> hashes(devicePaths.size());
    for (size_t first = 0; first < devicePaths.size();) {
        CommandChunk chunk = fileHashesCommand(target, devicePaths, first);
        // before is passed on as the call's asks flag.
        chunk.call.asks = before;
        PathIndex index(devicePaths, first, chunk.count);
        bool missing = false;
        int status = eachLine(tools, chunk.call, [&](const std::string& line) {
            std::string path, hash;
            if (!readHashLine(line, path, hash)) {
                missing = missing || saysMissing(line, "sha256sum");
            } else if (auto i = index.find(path)) {
                hashes[*i] = hash;
            }
        });
        // Hashes have no fallback: a missing sha256sum ends the whole request with that message,
        // and the hashes of earlier batches are not returned.
        if (status == 127 || missing) return {{}, "the device has no sha256sum"};
        if (status == kAnswerTooLong) forget(hashes, first, chunk.count);
        first += chunk.count;
    }
    return hashes;
}
