// What cmd does to text between double quotes. Compiled on every system so
// that the rule is tested everywhere; only the Windows build acts on it.
#include <algorithm>

#include "platform.h"

namespace platform {

// Inside double quotes cmd still
// - ends the quoted text at a '"' (no Windows file name holds one, but an
//   argument can);
// - ends the command at a line break;
// - expands %NAME% when NAME is set, and cannot be kept from it there: a text
//   with two '%' may name a variable, whatever stands between them. A single
//   '%' stays as it is.
// '^', '&', '|', '<', '>', '(', ')' are literal inside the quotes, and '!' is
// literal since the interpreter runs without delayed expansion.
bool passesCmdQuotes(std::string_view argument) {
    if (argument.find_first_of("\"\r\n") != std::string_view::npos) return false;
    return std::count(argument.begin(), argument.end(), '%') < 2;
}

// The tool splits its command line by the C runtime's rule, where
// backslashes before a '"' escape it: trailing ones are doubled so that
// C:\dir\ does not swallow the closing quote.
std::string cmdQuote(std::string_view argument) {
    size_t trailing = argument.size() - (argument.find_last_not_of('\\') + 1);
    return "\"" + std::string(argument) + std::string(trailing, '\\') + "\"";
}

}  // namespace platform
