// A Windows command line made of the input's arguments is read back by the
// C runtime's rules as exactly those arguments.
#include <string>
#include <vector>

#include "../unit/command_line_reader.h"
#include "check.h"
#include "platform/platform.h"

// The input's bytes split at each NUL into arguments, after a program path.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::vector<std::string> words{"C:\\Program Files\\x.exe"};
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0;;) {
        size_t end = bytes.find('\0', start);
        words.push_back(bytes.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    auto read = readBackArguments(platform::windowsCommandLine(words));
    CHECK(read && *read == std::vector<std::string>(words.begin() + 1, words.end()));
    return 0;
}
