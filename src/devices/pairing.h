// Phones without a cable: paired by QR code or by pairing code, or
// connected when paired before, through this computer's adb server; then
// awaited until they are ready devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/device_console.h"
#include "tools/runner.h"
#include "util/result.h"

struct Joining {
    enum class Way { None, QrCode, PairingCode, Connect };
    Way way = Way::None;
    std::string address;  // HOST:PORT to pair with, or to connect to
    std::string code;     // the six digits of a pairing code; empty: asked on the console
};

// "HOST:PORT" from what the user typed; HOST alone takes defaultPort when
// one is given. Nothing when it is no host name or IPv4 address with a port.
std::optional<std::string> phoneAddress(const std::string& text, const std::string& defaultPort = "");
bool isPairingCode(const std::string& text);

// Pairs or connects as asked, then waits until the phone is a ready
// device: its serial, or why it did not join, in one sentence.
Result<std::string> joinPhone(Runner& tools, DeviceConsole& console, platform::Clock& clock, const Joining& joining);

// The release that "adb version" names on its second line ("34.0.5-debian");
// empty when it names none.
std::string adbRelease(const std::vector<std::string>& lines);
// Whether that release knows "adb pair" (30.0.0 and later).
bool releaseCanPair(const std::string& release);

struct PairAnswer {
    bool paired = false;
    std::string guid;            // the phone's, when paired
    bool wrongPassword = false;  // the code, or the connection, failed
    std::string said;            // adb's last words otherwise
};

// adb pair's answer, from its output and its errors, and its exit status:
// older versions say a failure on the output with status 0, newer ones on
// the errors with 1. Success is adb's own line, at the start of a line,
// with status 0: a peer's text may quote one anywhere else.
PairAnswer parsePairAnswer(const std::vector<std::string>& lines, int status);
