#pragma once

#include <string>

// A file named on the command line: the path the tools are given, and the
// name as the user typed it, which is what the output shows.
struct FileArgument {
    std::string path;
    std::string shown;
};
