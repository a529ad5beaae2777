// The command line: an argument is an option only when it is exactly one of
// the spellings in options.cpp (or --name=VALUE for one that takes a value);
// after "--", and when it does not start with '-', an argument is a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

struct Options {
    std::vector<std::string_view> files;  // as given: they outlive the options
    std::string serial;  // -s SERIAL
    bool allDevices = false;
    bool reboot = false;
    bool verify = false;
    bool sync = false;
    bool dryRun = false;
    bool grant = false;
    bool downgrade = false;
    bool replace = false;
    bool bypassLowTargetSdk = false;
    std::string user;
    std::string pushFolder;
    std::vector<std::string> servers;  // --server HOST:PORT, each time it is given
    std::string jobs;
    bool addToSendTo = false;       // Windows only
    bool removeFromSendTo = false;  // Windows only
    std::string pair;     // --pair qr, or --pair HOST:PORT
    std::string code;     // --code CODE: the six digits of a pairing code
    std::string connect;  // --connect HOST[:PORT]
    std::string report;   // --report FILE, as given
    bool help = false;
    bool version = false;
};

// Whether a name that starts with '-' but is no option names a file of the
// user's: such a name is a file, any other is an unknown option.
using FileTest = std::function<bool(const std::string& name)>;

// The reason names a wrong option and what it needs; options that cannot go
// together (-s with --all-devices, --pair with --connect...) are one too.
Result<Options> parseOptions(const std::vector<std::string_view>& arguments, const FileTest& isFile);
std::string usage();
