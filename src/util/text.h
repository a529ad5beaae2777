// Small text helpers shared by every layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ASCII letters in lower case; every other byte as it is.
std::string lowerCase(std::string text);
// "a, b, c" for separator ", ".
std::string joined(const std::vector<std::string>& items, std::string_view separator);
void addIfAbsent(std::vector<std::string>& list, const std::string& item);
// The lines of a text, line breaks ('\n') removed; a last line without one counts.
std::vector<std::string> linesOf(std::string_view text);
// The same lines handed on one by one, none of them copied: a text of
// millions of empty lines costs nothing more than itself.
void eachLineOf(std::string_view text, const std::function<void(std::string_view line)>& onLine);
// The name after the last of the separators; the whole path when none is in it.
std::string fileNameOf(const std::string& path, std::string_view separators);
// The character of UTF-8 text that starts at 'at', 'at' moved past it; -1,
// 'at' moved one byte on, where no character starts.
int32_t nextCharacter(std::string_view text, size_t& at);
// A stranger's text (a name inside an archive, a device's serial, model or
// state) fit to be shown on a terminal: each control character (C0, DEL and
// C1), text direction override and byte of broken UTF-8 as '?', and at most
// mostCharacters characters of it.
std::string printable(std::string_view text, size_t mostCharacters = std::string_view::npos);
bool startsWith(std::string_view text, std::string_view start);
bool endsWith(std::string_view text, std::string_view end);
// The text without the blanks (spaces and tabs) at its ends.
std::string trimmed(std::string_view text);
// "45.2 MB", as a phone's storage settings count (1 MB = 1,000,000 bytes).
std::string sizeText(uint64_t bytes);
