// Words for a POSIX shell: the phone's, which splits again what adb joins
// with blanks, and the user's, to whom a tool call is shown.
#pragma once

#include <string>
#include <vector>

// The word between single quotes, each ' as '\'': the shell reads it back
// unchanged.
std::string shellQuoted(const std::string& word);
// The words separated by blanks, each quoted where the shell would read it
// otherwise.
std::string shownAsTyped(const std::vector<std::string>& words);
