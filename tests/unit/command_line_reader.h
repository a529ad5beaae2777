// The C runtime's reading of a Windows command line, for the tests of the
// lines the program writes: blanks separate arguments outside quotes; 2n
// backslashes before a '"' give n and the quote toggles, 2n+1 give n and a
// '"'; other backslashes stand for themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The arguments after the program's path; none when the line ends inside
// quotes.
inline std::optional<std::vector<std::string>> readBackArguments(const std::string& line) {
    std::vector<std::string> arguments;
    size_t i = line[0] == '"' ? line.find('"', 1) + 1 : line.find(' ');
    auto blank = [&](size_t at) { return line[at] == ' ' || line[at] == '\t'; };
    while (true) {
        while (i < line.size() && blank(i)) ++i;
        if (i >= line.size()) return arguments;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(i))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2) argument += '"';
                else quoted = !quoted;
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (backslashes == 0) argument += line[i++];
            }
        }
        if (quoted) return std::nullopt;
        arguments.push_back(argument);
    }
}
