// cmd's rules: what passes between double quotes carries nothing cmd acts
// on there, and the quoted text ends in an unescaped quote.
#include <algorithm>
#include <string>

#include "check.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string argument(reinterpret_cast<const char*>(data), size);
    if (platform::passesCmdQuotes(argument)) {
        CHECK(argument.find_first_of("\"\r\n") == std::string::npos);
        CHECK(std::count(argument.begin(), argument.end(), '%') <= 1);
    }
    std::string quoted = platform::cmdQuote(argument);
    CHECK(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
    CHECK(quoted.compare(1, argument.size(), argument) == 0);
    // An even run of backslashes before the closing quote: they stand for
    // themselves and the quote closes.
    size_t run = quoted.size() - 1 - (quoted.find_last_not_of('\\', quoted.size() - 2) + 1);
    CHECK(run % 2 == 0);
    return 0;
}
