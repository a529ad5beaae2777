// What cmd and the C runtime do to an argument between double quotes.
// Compiled on every system so that the rules are tested everywhere; only the
// Windows build acts on them.
#include "platform.h"

namespace platform {

// Inside double quotes cmd still ends the quoted text at a '"' (no Windows
// file name holds one, but an argument can) and the command at a line break.
// '^', '&', '|', '<', '>', '(', ')' are literal inside the quotes, '!' is
// literal without delayed expansion, and cmdQuote keeps '%' from expanding.
bool passesCmdQuotes(std::string_view argument) {
    return argument.find_first_of("\"\r\n") == std::string_view::npos;
}

// The tool splits its command line by the C runtime's rule, where
// backslashes before a '"' escape it: those runs are doubled, so that
// C:\dir\ does not swallow the closing quote. cmd expands %NAME% even between
// double quotes but leaves an unknown name as it stands, so each '%' stands
// outside them: the name after it then begins with '"', which no variable's
// does, also when cmd reads a side of a pipe a second time.
std::string cmdQuote(std::string_view argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '%') {
            quoted.append(backslashes, '\\');
            quoted += "\"%\"";
        } else {
            quoted += c;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    quoted.append(backslashes, '\\');
    return quoted + "\"";
}

}  // namespace platform
