// cmd's rules: an argument that passes is read back whole by the C runtime
// of the tool, cmd sees every character but '%' inside its quotes, and no
// '%' can start a variable name that cmd would expand.
#include <string>

#include "check.h"
#include "platform/platform.h"

namespace {

// The C runtime's reading of one argument: 2n backslashes before a '"' give
// n and the quote toggles; other backslashes stand for themselves.
std::string readBack(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t backslashes = 0;
        while (i < text.size() && text[i] == '\\') ++backslashes, ++i;
        if (i < text.size() && text[i] == '"') {
            CHECK(backslashes % 2 == 0);
            out.append(backslashes / 2, '\\');
            ++i;
        } else {
            out.append(backslashes, '\\');
            if (i < text.size()) out += text[i++];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string argument(reinterpret_cast<const char*>(data), size);
    if (!platform::passesCmdQuotes(argument)) {
        CHECK(argument.find_first_of("\"\r\n") != std::string::npos);
        return 0;
    }
    std::string quoted = platform::cmdQuote(argument);
    CHECK(readBack(quoted) == argument);
    bool inside = false;
    for (size_t i = 0; i < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '"') {
            CHECK(inside || i + 1 == quoted.size() || quoted[i + 1] != '"' || i == 0 || quoted[i - 1] == '%');
            inside = !inside;
        } else if (c == '%') {
            CHECK(!inside && i + 1 < quoted.size() && quoted[i + 1] == '"');
        } else {
            CHECK(inside);
        }
    }
    CHECK(!inside);
    return 0;
}
