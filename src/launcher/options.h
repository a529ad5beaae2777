// The command line: an argument is an option only when it is exactly one of
// the spellings below; every other argument is a file.
#pragma once

#include <string>
#include <vector>

#include "util/result.h"

struct Options {
    std::vector<std::string> files;
    std::string serial;  // -s SERIAL
    bool allDevices = false;
    bool reboot = false;
    bool grant = false;
    bool downgrade = false;
    std::string user;
    std::string pushFolder;
    bool help = false;
    bool version = false;
};

// The reason names a wrong option and what it needs.
Result<Options> parseOptions(const std::vector<std::string>& arguments);
std::string usage();
