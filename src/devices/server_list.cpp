#include "server_list.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/platform.h"
#include "util/text.h"

namespace {

bool isHostName(const std::string& host) {
    return !host.empty() && host.size() <= 253 && host[0] != '-' &&
           host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
               std::string::npos;
}

constexpr int kServerAnswerSeconds = 10;

}  // namespace

const char kAdbDidNotRun[] = "Could not list the devices: adb did not run.";

std::optional<AdbServer> serverNamed(const std::string& text) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    if (!isHostName(host) || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    int number = std::stoi(port);
    if (number < 1 || number > 65535) return std::nullopt;
    if (lowerCase(host) == "localhost") host = "127.0.0.1";
    return AdbServer{host, std::to_string(number)};
}

std::string unreachableReason(const std::vector<std::string>& output) {
    std::string said;
    for (const std::string& line : output) {
        if (line.find("doesn't match this client") != std::string::npos) {
            // adb then stops that server, and cannot start one there.
            return "its adb is another version than this computer's, and adb stopped it (run the same adb "
                   "version on both)";
        }
        if (startsWith(line, "adb: ") || startsWith(line, "error: ")) said = line;
    }
    if (said.find("protocol fault") != std::string::npos) return "no adb server answers there";
    if (said.empty()) return "adb could not ask it";
    // adb's last words are the system's: "...: Connection refused". Or the
    // server's own, whatever it chose to say.
    std::string reason = printable(said.substr(said.rfind(": ") + 2));
    if (reason.size() > 1 && std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

namespace {

// The local server, given the bound of a named one but for the time adb
// takes to start a server of its own, which it says on its error stream
// ("* daemon not running; starting now at tcp:5037", then "* daemon started
// successfully"). What adb says before the listing is shown, as it comes.
Result<std::vector<Device>> listLocalDevices(Runner& tools) {
    ToolCall listing = devicesCommand();
    listing.errors = Errors::WithOutput;
    listing.timeLimitMilliseconds = kServerAnswerSeconds * 1000;
    platform::LimitClock clock;
    listing.clock = &clock;
    std::vector<std::string> lines;
    bool listed = false;
    int status = eachLine(tools, listing, [&](const std::string& line) {
        listed = listed || startsWith(line, "List of devices");
        if (listed) {
            lines.push_back(line);
            return;
        }
        if (startsWith(line, "* daemon not running")) clock.hold();
        if (startsWith(line, "* daemon started successfully")) clock.restart();
        platform::printError(line + "\n");
    });
    if (status == platform::kTimedOut) {
        return {{}, "The adb server on this computer did not answer within " + std::to_string(kServerAnswerSeconds) +
                        " s, so no device could be listed. End the adb server process on this computer (in Task "
                        "Manager, or with kill; \"adb kill-server\" waits for its answer too): the next run starts "
                        "a new one."};
    }
    if (status != 0) return {{}, kAdbDidNotRun};
    return {parseDeviceList(lines)};
}

}  // namespace

Result<std::vector<Device>> listDevices(Runner& tools, const AdbServer& server) {
    if (!server.named()) return listLocalDevices(tools);
    std::vector<std::string> lines;
    auto keep = [&](const std::string& line) { lines.push_back(line); };
    // adb says why it cannot reach a server on its error stream.
    ToolCall listing = devicesCommand(server);
    listing.errors = Errors::WithOutput;
    // A server that takes the connection and never answers would hold up
    // every device's batch: a LAN answers in far less.
    listing.timeLimitMilliseconds = kServerAnswerSeconds * 1000;
    int status = eachLine(tools, listing, keep);
    if (status != 0) {
        std::string reason = status == platform::kTimedOut
                                 ? "no answer within " + std::to_string(kServerAnswerSeconds) + " s"
                                 : unreachableReason(lines);
        return {{}, "This computer cannot reach the adb server at " + nameOf(server) + ": " + reason + "."};
    }
    // The entries follow the heading; adb's own notes may come before it.
    auto heading = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return startsWith(line, "List of devices"); });
    return {parseDeviceList({heading, lines.end()}, server)};
}

Result<Attached> listEveryServer(Runner& tools, const std::vector<AdbServer>& named) {
    std::vector<Result<std::vector<Device>>> listings(named.size());
    std::vector<std::thread> askers;
    for (size_t i = 0; i < named.size(); ++i) {
        askers.emplace_back([&tools, &listings, &named, i] { listings[i] = listDevices(tools, named[i]); });
    }
    Result<std::vector<Device>> local = listDevices(tools);
    for (std::thread& asker : askers) asker.join();
    if (local.failure) return {{}, local.failure};
    Attached attached{std::move(local.value), {}};
    for (Result<std::vector<Device>>& listing : listings) {
        if (listing.failure) attached.unreachable.push_back(*listing.failure + " Its devices are left out.");
        attached.devices.insert(attached.devices.end(), listing.value.begin(), listing.value.end());
    }
    return {std::move(attached)};
}
