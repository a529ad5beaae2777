/*
 * Finds phones that advertise wireless debugging through adb's mDNS support and connects to them.
 * phonesFound first checks that adb's mDNS daemon answers. It then parses the discovered services
 * and keeps each connect-type address once, leaving out phones already attached and marking those
 * whose instance names a known GUID. connectTo runs adb connect for one address, and
 * parseConnectAnswer sorts the output into a Connection; connectAtOnce runs several connects on
 * their own threads, and explainConnect turns an answer into advice.
 */
#include "discovery.h"

#include <set>
#include <thread>

#include "platform/platform.h"
#include "tools/adb.h"
#include "util/text.h"

namespace {

// The length cap keeps stoi from overflowing before the range check; leading zeros are accepted,
// so "007" is 7.
bool isNumber(const std::string& text, size_t digits, int largest) {
    if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoi(text) <= largest;
}

// The text after the start, up to the end or the first blank.
std::string wordAfter(const std::string& line, const std::string& start) {
    std::string rest = line.substr(start.size());
    return rest.substr(0, rest.find(' '));
}

}  // namespace

bool isIpv4WithPort(const std::string& text) {
    size_t colon = text.rfind(':');
    // The port is the text after the last colon and must be from 1 to 65535.
    if (colon == std::string::npos || !isNumber(text.substr(colon + 1), 5, 65535) || text.substr(colon + 1) == "0")
        return false;
    std::string host = text.substr(0, colon);
    size_t parts = 0;
    for (size_t start = 0; start <= host.size(); ++parts) {
        size_t dot = std::min(host.find('.', start), host.size());
        if (!isNumber(host.substr(start, dot - start), 3, 255)) return false;
        start = dot + 1;
    }
    return parts == 4;
}

// "INSTANCE<TAB>TYPE<TAB>ADDRESS": the instance may hold anything, tabs
// too, so the fields are taken from the end.
std::vector<Service> parseServices(const std::vector<std::string>& lines) {
    std::vector<Service> services;
    for (const std::string& line : lines) {
        size_t last = line.rfind('\t');
        // A tab at position 0 is skipped because last - 1 would wrap around, and rfind from there
        // would search the whole line and find that same tab again.
        if (last == std::string::npos || last == 0) continue;
        size_t middle = line.rfind('\t', last - 1);
        if (middle == std::string::npos) continue;
        // Splitting at the last two tabs keeps any tabs inside the instance name; the instance is
        // empty when the line starts with the middle tab.
        Service service{line.substr(0, middle), line.substr(middle + 1, last - middle - 1), line.substr(last + 1)};
        // The type's trailing dot is dropped before the type is compared.
        if (!service.type.empty() && service.type.back() == '.') service.type.pop_back();
        // An address that is not IPv4:port is blanked, but the service stays in the list;
        // phonesFound skips it.
        if (!isIpv4WithPort(service.address)) service.address.clear();
        services.push_back(service);
    }
    return services;
}

Failure mdnsUnavailable(Runner& tools) {
    std::vector<std::string> lines = outputLines(tools, mdnsCheckCommand());
    for (const std::string& line : lines) {
        // A line starting with the daemon's version report means mDNS works, and no failure is
        // returned.
        if (startsWith(line, "mdns daemon version")) return {};
    }
    for (const std::string& line : lines) {
        // Otherwise, the first nonblank line becomes the reason, made printable; empty output gets
        // a fixed text.
        if (!trimmed(line).empty()) return printable(trimmed(line));
    }
    return "adb gave no answer";
}

std::vector<Service> discoveredServices(Runner& tools) {
    return parseServices(outputLines(tools, mdnsServicesCommand()));
}

ConnectAnswer parseConnectAnswer(const std::vector<std::string>& lines) {
    ConnectAnswer answer;
    for (const std::string& line : lines) {
        // The first line that decides the outcome wins; the address is the word after the prefix,
        // up to a blank.
        for (const char* connected : {"connected to ", "already connected to "}) {
            if (startsWith(line, connected)) return {Connection::Connected, wordAfter(line, connected), ""};
        }
        if (startsWith(line, "failed to authenticate to ")) return {Connection::NotPaired, "", ""};
        // "failed to connect to 'H:P': Connection refused"
        if (startsWith(line, "failed to connect to ")) {
            size_t reason = line.find("': ");
            // The reason after "': " is lowercased, and explainConnect later shows it in
            // parentheses; without that marker it stays empty.
            return {Connection::Unreachable, "", reason == std::string::npos ? "" : lowerCase(line.substr(reason + 3))};
        }
        // Lines that match nothing leave the connection at its default and keep the last nonblank
        // line as the detail.
        if (!trimmed(line).empty()) answer.detail = trimmed(line);
    }
    if (answer.detail.empty()) answer.detail = "adb gave no answer";
    return answer;
}

ConnectAnswer connectTo(Runner& tools, const std::string& address) {
    int status = 0;
    std::vector<std::string> lines = outputLines(tools, connectCommand(address), &status);
    // A timeout is judged from the exit status alone; any other status is ignored, and the text
    // decides.
    if (status == platform::kTimedOut) return {Connection::NoAnswer, "", ""};
    return parseConnectAnswer(lines);
}

std::string explainConnect(const ConnectAnswer& answer, const std::string& address) {
    switch (answer.connection) {
        // Connected and Failed both fall through to the generic sentence with the detail.
        case Connection::Connected: break;
        case Connection::NotPaired:
            return "The phone at " + address + " did not let this computer in: it was not paired with this computer "
                   "(pair it with --pair qr, or --pair HOST:PORT --code CODE).";
        case Connection::Unreachable:
            return "Nothing answered at " + address +
                   (answer.detail.empty() ? "" : " (" + printable(answer.detail) + ")") +
                   ": the phone's Wireless debugging is off, the phone is on another network than this computer, or "
                   "the port has changed (the Wireless debugging screen shows the IP address & Port).";
        case Connection::NoAnswer:
            return "The phone at " + address + " did not answer within " + std::to_string(kConnectSeconds) +
                   " s: check that it is on, unlocked, and on the same network as this computer.";
        case Connection::Failed: break;
    }
    return "adb could not connect to " + address + ": " + printable(answer.detail) + ".";
}

bool namesGuid(const std::string& instance, const std::string& guid) {
    // An empty GUID never matches, so an empty entry in the known list cannot match every
    // instance.
    if (guid.empty() || instance.compare(0, guid.size(), guid) != 0) return false;
    std::string rest = instance.substr(guid.size());
    if (rest.empty()) return true;
    // The instance must be the GUID alone, or the GUID plus " (N)" with one or more digits: for a
    // GUID G, "G" and "G (2)" match, but "G2", "G ()" and "G (x)" do not.
    return rest.size() > 3 && startsWith(rest, " (") && rest.back() == ')' &&
           rest.find_first_not_of("0123456789", 2) == rest.size() - 1;
}

std::vector<FoundPhone> phonesFound(Runner& tools, const std::vector<Device>& attached,
                                    const std::vector<std::string>& knownGuids) {
    // Without a working mDNS daemon, no phone is reported, rather than an error.
    if (mdnsUnavailable(tools)) return {};
    std::vector<FoundPhone> found;
    std::set<std::string> seen;
    for (const Service& service : discoveredServices(tools)) {
        // Only connect-type services with a usable address count, and each address is taken once
        // even when several instances report it.
        if (service.type != kConnectService || service.address.empty() || !seen.insert(service.address).second)
            continue;
        // adb's own connection to a discovered phone has the serial "INSTANCE.TYPE".
        bool there = false;
        for (const Device& device : attached) {
            // A phone counts as attached already when a device's serial is its address, or begins
            // with its instance followed by a dot.
            there = there || device.serial == service.address ||
                    (!service.instance.empty() && startsWith(device.serial, service.instance + "."));
        }
        if (there) continue;
        bool known = false;
        // known marks a phone whose instance names a GUID from knownGuids; unknown phones are
        // still returned.
        for (const std::string& guid : knownGuids) known = known || namesGuid(service.instance, guid);
        found.push_back({service, known});
    }
    return found;
}

std::vector<ConnectAnswer> connectAtOnce(Runner& tools, const std::vector<std::string>& addresses) {
    std::vector<ConnectAnswer> answers(addresses.size());
    std::vector<std::thread> connecting;
    for (size_t i = 0; i < addresses.size(); ++i) {
        // Each thread writes only its own slot of answers, so results come back in the order of
        // the addresses; all threads share tools.
        connecting.emplace_back([&, i] { answers[i] = connectTo(tools, addresses[i]); });
    }
    // Every thread is joined before returning, so the captured references never outlive this call.
    for (std::thread& connection : connecting) connection.join();
    return answers;
}
