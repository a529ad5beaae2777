// A Windows command line made of the input's arguments is read back by the
// C runtime's rules as exactly those arguments.
#include <string>
#include <vector>

#include "check.h"
#include "platform/platform.h"

namespace {

// The C runtime's reading of the arguments after the program's path.
std::vector<std::string> readBack(const std::string& line) {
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
        CHECK(!quoted);
        arguments.push_back(argument);
    }
}

}  // namespace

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
    std::vector<std::string> read = readBack(platform::windowsCommandLine(words));
    CHECK(read == std::vector<std::string>(words.begin() + 1, words.end()));
    return 0;
}
