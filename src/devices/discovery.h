// Phones on the network: the services adb discovers (mDNS), and adb
// connect. What the network offers comes from strangers: a name is shown
// with its control characters as '?', and an address is used only when it
// is an IPv4 address with a port.
#pragma once

#include <string>
#include <vector>

#include "device_list.h"
#include "tools/runner.h"
#include "util/result.h"

// A phone waiting to be paired (a pairing screen open), and one with
// Wireless debugging on, whose instance name is its guid.
constexpr const char* kPairingService = "_adb-tls-pairing._tcp";
constexpr const char* kConnectService = "_adb-tls-connect._tcp";

struct Service {
    std::string instance;  // as the network gave it
    std::string type;      // without the final dot that some adb versions write
    std::string address;   // IPv4:PORT; empty when the network gave anything else
};

// "192.168.1.9:41000": four numbers up to 255 and a port from 1 to 65535.
bool isIpv4WithPort(const std::string& text);
// The lines of "adb mdns services".
std::vector<Service> parseServices(const std::vector<std::string>& lines);
// What adb says instead of "mdns daemon version ..." when it cannot discover
// services ("ERROR: mdns daemon unavailable", or an old adb's "unknown
// command"); nothing when it can.
Failure mdnsUnavailable(Runner& tools);
std::vector<Service> discoveredServices(Runner& tools);

enum class Connection { Connected, Unreachable, NotPaired, NoAnswer, Failed };

struct ConnectAnswer {
    Connection connection = Connection::Failed;
    std::string serial;  // the device's serial, once connected
    std::string detail;  // why it is unreachable, or what adb said
};

// adb connect's answer: its exit status is 0 whatever happened.
ConnectAnswer parseConnectAnswer(const std::vector<std::string>& lines);
ConnectAnswer connectTo(Runner& tools, const std::string& address);
// Why the connection to the address failed, and what to do: one sentence.
std::string explainConnect(const ConnectAnswer& answer, const std::string& address);

// Whether a service's instance name is the phone of this guid: the guid
// itself, or the guid followed by the " (2)" that mDNS gives a name
// announced twice.
bool namesGuid(const std::string& instance, const std::string& guid);

struct FoundPhone {
    Service service;
    bool known = false;  // its instance names a phone this computer paired with
};

// The connect services with an address that none of the attached devices
// stands for, each address once; none when adb cannot discover services.
std::vector<FoundPhone> phonesFound(Runner& tools, const std::vector<Device>& attached,
                                    const std::vector<std::string>& knownGuids);
// adb connect to each address, all at once, so that the step takes no
// longer than one connection's bound: the answers, in the same order.
std::vector<ConnectAnswer> connectAtOnce(Runner& tools, const std::vector<std::string>& addresses);
