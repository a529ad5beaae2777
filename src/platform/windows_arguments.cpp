// How a Windows program's C runtime splits its command line into arguments
// (CommandLineToArgvW reads it the same way), turned around. Compiled on
// every system so that the rules are tested everywhere; only the Windows
// build starts programs with it.
#include "platform.h"

namespace platform {

namespace {

// The program's path is read up to the next '"' when it starts with one,
// else up to the first blank, and backslashes stand for themselves: no
// Windows path holds a '"'.
std::string programWord(const std::string& path) {
    return path.find_first_of(" \t") == std::string::npos && !path.empty() ? path : "\"" + path + "\"";
}

// An argument with no blank and no '"' stands as it is. Otherwise it goes
// between double quotes, where backslashes escape only a '"' that follows
// them: a run of them before a '"' (the closing one included) is doubled,
// and the '"' itself gets one more.
std::string argumentWord(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

std::string windowsCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += i == 0 ? programWord(arguments[0]) : argumentWord(arguments[i]);
    }
    return line;
}

}  // namespace platform
