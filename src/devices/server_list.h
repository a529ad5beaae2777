// The adb servers a batch asks for devices: the local one, and those named
// with --server. Each is asked for its devices at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_list.h"
#include "tools/adb.h"
#include "tools/runner.h"
#include "util/result.h"

// "HOST:PORT" as the user gives it; nothing when it is not a host name (or
// IPv4 address) and a port. "localhost" becomes 127.0.0.1, for which adb
// never starts a server of its own in place of one that is down.
std::optional<AdbServer> serverNamed(const std::string& text);

// Why adb could not ask a server, in plain words, from what adb wrote:
// "connection refused".
std::string unreachableReason(const std::vector<std::string>& output);

// The local listing's failure when adb did not run at all.
extern const char kAdbDidNotRun[];

// The devices one server lists. The local server's failure says that adb
// did not run, or that the server did not answer and what to do; a named
// server's, that it cannot be reached and why.
Result<std::vector<Device>> listDevices(Runner& tools, const AdbServer& server = {});

struct Attached {
    std::vector<Device> devices;           // the local server's, then each named server's in order
    std::vector<std::string> unreachable;  // one sentence per named server that could not be asked
};

// Every server at once, each named one on a thread of its own. Fails only
// when the local server could not be asked.
Result<Attached> listEveryServer(Runner& tools, const std::vector<AdbServer>& named);
