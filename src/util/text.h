// Small text helpers shared by every layer.
#pragma once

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
// The text with each control character (a byte below 0x20, and 0x7F) as
// '?': a name from a stranger's file, fit to be shown on a terminal.
std::string printable(std::string text);
// The text without the blanks (spaces and tabs) at its ends.
std::string trimmed(std::string_view text);
