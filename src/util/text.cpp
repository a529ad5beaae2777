/*
 * Small text helpers: ASCII lower-casing, joining, line splitting, size wording, and a UTF-8
 * decoder that printable uses to turn control characters and invalid bytes into '?'.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change; other bytes, UTF-8 included, pass as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

void addIfAbsent(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    eachLineOf(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

void eachLineOf(std::string_view text, const std::function<void(std::string_view line)>& onLine) {
    size_t start = 0;
    // Text ending in '\n' gives no empty last line, but "a\n\nb" gives "a", "", "b"; '\r' is kept.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        onLine(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string fileNameOf(const std::string& path, std::string_view separators) {
    size_t last = path.find_last_of(separators);
    return last == std::string::npos ? path : path.substr(last + 1);
}

int32_t nextCharacter(std::string_view text, size_t& at) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(at++);
    if (lead < 0x80) return lead;
    // Leads 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 upward get no
    // length and fail.
    size_t extra = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : 0;
    // On failure at has moved past the lead only, so a bad sequence costs one byte; the caller
    // must have at < text.size().
    if (extra == 0 || text.size() - at < extra) return -1;
    // The lead keeps 5, 4 or 3 bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9, "é".
    int32_t code = lead & (0x3F >> extra);
    for (size_t i = 0; i < extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return -1;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const int32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms, values past U+10FFFF and surrogates fail.
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return -1;
    at += extra;
    return code;
}

namespace {

// What could move the cursor, recolour the terminal, name its window or
// turn the text around.
bool controls(int32_t code) {
    // C0 controls, DEL and C1, and the bidirectional embeddings, overrides and isolates.
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string printable(std::string_view text, size_t mostCharacters) {
    std::string out;
    size_t characters = 0;
    // Each invalid byte counts as one character toward mostCharacters, like each decoded one.
    for (size_t at = 0; at < text.size() && characters < mostCharacters; ++characters) {
        size_t start = at;
        int32_t code = nextCharacter(text, at);
        if (code < 0 || controls(code)) out += '?';
        else out.append(text.substr(start, at - start));
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

std::string sizeText(uint64_t bytes) {
    // Below a million bytes, kilobytes rounded up: 1 byte gives 1 KB, 0 gives 0 KB.
    if (bytes < 1000000) return std::to_string((bytes + 999) / 1000) + " KB";
    bool giga = bytes >= 1000000000;
    // Tenths rounded half up: 1 250 000 gives 13, "1.3 MB"; 2 345 000 000 gives 23, "2.3 GB".
    uint64_t tenths = (bytes + (giga ? 50000000 : 50000)) / (giga ? 100000000 : 100000);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (giga ? " GB" : " MB");
}
