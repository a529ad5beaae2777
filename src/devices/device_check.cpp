/*
 * Turns adb's device listings into the devices a batch works on. decide judges one listing against
 * the request without asking anything: a -s choice is matched by plain serial or by
 * HOST:PORT/SERIAL; otherwise the ready devices are collected, and an Outcome says whether to use
 * the plain USB commands, one serial, all devices, or a question. chooseDevices drives it. It
 * joins the requested phone first, then loops over listEveryServer, a one-time network join and
 * decide, printing each problem once, until an outcome ends the loop. attachedDevicesReport reads
 * only the local server and puts each state into words for a person.
 */
#include "device_check.h"

#include <algorithm>
#include <optional>
#include <set>

#include "server_list.h"
#include "tools/device_console.h"
#include "util/result.h"
#include "util/text.h"

namespace {

// Each device not in the ready state yields one explanation, in listing order; ready ones yield
// nothing.
std::vector<std::string> problemsOf(const std::vector<Device>& attached) {
    std::vector<std::string> problems;
    for (const Device& device : attached) {
        if (!isReady(device)) problems.push_back(explain(device));
    }
    return problems;
}

// The local server as -s HOST:PORT/SERIAL and --server name it.
AdbServer localServer(const DeviceRequest& request) { return {"127.0.0.1", request.localPort}; }

AdbServer serverOf(const Device& device, const DeviceRequest& request) {
    return device.server.named() ? device.server : localServer(request);
}

// The server of -s HOST:PORT/SERIAL; none for a plain serial.
std::optional<AdbServer> serverPart(const std::string& choice) {
    // Everything before the first slash is handed to serverNamed; the serial part is whatever
    // follows that slash.
    size_t slash = choice.find('/');
    return slash == std::string::npos ? std::nullopt : serverNamed(choice.substr(0, slash));
}

// The servers named with --server or -s, each once, the local one left out:
// its devices are listed anyway.
std::vector<AdbServer> otherServers(const DeviceRequest& request) {
    std::vector<AdbServer> named = request.servers;
    // The server part of -s is added so that its devices get listed even when it was not also
    // given with --server.
    if (std::optional<AdbServer> chosen = serverPart(request.serial)) named.push_back(*chosen);
    std::vector<AdbServer> servers;
    for (const AdbServer& server : named) {
        // Duplicates are dropped by a linear search that keeps first-named order; the local server
        // is skipped because the listing asks it anyway.
        if (server != localServer(request) && std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(server);
    }
    return servers;
}

// -s SERIAL, or -s HOST:PORT/SERIAL.
bool chosenBy(const std::string& choice, const Device& device, const DeviceRequest& request) {
    // A plain serial matches a device of any server, which is how decide notices the same serial
    // on several servers.
    if (choice == device.serial) return true;
    std::optional<AdbServer> server = serverPart(choice);
    // Otherwise the choice must name the device's server and carry its serial after the first
    // slash: "lab2:5037/emulator-5554" picks emulator-5554 as lab2:5037 listed it, not a device of
    // that serial on the local server.
    return server && *server == serverOf(device, request) && choice.substr(choice.find('/') + 1) == device.serial;
}

std::string numbered(const std::vector<Device>& devices) {
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
        // Numbering starts at 1 to match what picked accepts.
        text += "  " + std::to_string(i + 1) + ". " + describe(devices[i]) + "\n";
    }
    return text;
}

// "Using NAME (SERIAL, USB).", a line per device; the devices.
std::vector<Device> announced(DeviceConsole& console, const std::vector<Device>& devices) {
    // The same list is handed back, so a caller can announce and return in one expression.
    for (const Device& device : devices) console.say("Using " + describe(device) + ".\n");
    return devices;
}

// What a line typed picks: a number, or "a" for all, blanks around it
// allowed. Nothing when it picks none.
std::optional<std::vector<Device>> picked(const std::string& typed, const std::vector<Device>& ready) {
    std::string answer = trimmed(typed);
    if (answer == "a" || answer == "A") return ready;
    // Four digits at most keeps stoul far from overflow; anything else becomes 0, which the range
    // check refuses. With three devices, " 2 " picks the second, while "0", "4" and "12345" pick
    // none.
    bool digits = !answer.empty() && answer.size() < 5 && answer.find_first_not_of("0123456789") == std::string::npos;
    size_t pick = digits ? std::stoul(answer) : 0;
    if (pick < 1 || pick > ready.size()) return std::nullopt;
    return std::vector<Device>{ready[pick - 1]};
}

// The user's pick; empty at end of input.
std::vector<Device> askWhich(DeviceConsole& console, const std::vector<Device>& ready) {
    console.say("Several devices are attached:\n" + numbered(ready));
    std::string range = "1-" + std::to_string(ready.size());
    std::optional<std::string> typed =
        console.ask({"Which one should the files go to? [" + range + ", a for all] ",
                     [&](const std::string& line) { return picked(line, ready).has_value(); },
                     "Type a number from " + range + ", or a.\n"});
    // The dereference relies on ask handing back only a line that the check above accepted; no
    // line means end of input and gives no devices.
    return typed ? announced(console, *picked(*typed, ready)) : std::vector<Device>{};
}

bool anyReady(const std::vector<Device>& devices) {
    return std::any_of(devices.begin(), devices.end(), [](const Device& device) { return isReady(device); });
}

}  // namespace

Decision decide(const std::vector<Device>& attached, const DeviceRequest& request) {
    Decision decision;
    // A -s choice overrides everything else: the outcome stays NotReady unless exactly one device
    // matches and it is ready.
    if (!request.serial.empty()) {
        std::vector<Device> chosen;
        for (const Device& device : attached) {
            if (chosenBy(request.serial, device, request)) chosen.push_back(device);
        }
        // Several matches can only come from a plain serial that different servers list; each is
        // named as server/serial so the user can repeat the choice exactly.
        if (chosen.size() > 1) {
            std::vector<std::string> names;
            for (const Device& device : chosen) names.push_back(nameOf(serverOf(device, request)) + "/" + device.serial);
            decision.problems.push_back("Devices of several adb servers have the serial " + request.serial +
                                        ". Choose one with -s HOST:PORT/SERIAL: " + joined(names, ", ") + ".");
        } else if (chosen.empty()) {
            decision.problems.push_back("The device " + request.serial +
                                        " (chosen with -s or ANDROID_SERIAL) is not attached.");
        } else if (isReady(chosen[0])) {
            // An explicit choice gives One even for a lone USB device, so that device is addressed
            // by its serial.
            decision = {Outcome::One, chosen, {}};
        } else {
            decision.problems.push_back(explain(chosen[0]));
        }
        return decision;
    }
    // Without -s, unready devices are explained but do not stop the ready ones from being used.
    decision.problems = problemsOf(attached);
    for (const Device& device : attached) {
        if (isReady(device)) decision.devices.push_back(device);
    }
    if (attached.empty()) decision.problems.push_back(explainNoDevice());
    // Nothing ready leaves the outcome NotReady, which chooseDevices turns into waiting or giving
    // up.
    if (decision.devices.empty()) return decision;
    // --all-devices gives All even for a single device. Usb needs exactly one device attached at
    // all, not just one ready: a ready USB phone beside an unauthorized one gives One, so commands
    // name it by serial.
    if (request.allDevices) decision.outcome = Outcome::All;
    else if (decision.devices.size() > 1) decision.outcome = Outcome::Ask;
    // The plain commands reach this computer's server only.
    else if (attached.size() == 1 && attached[0].usb && !attached[0].server.named()) decision.outcome = Outcome::Usb;
    else decision.outcome = Outcome::One;
    return decision;
}

Chosen chooseDevices(Runner& tools, DeviceConsole& console, platform::Clock& clock, const DeviceRequest& asked) {
    // The request is copied because joining a phone rewrites its serial.
    DeviceRequest request = asked;
    if (request.joining.way != Joining::Way::None) {
        Result<std::string> joined = joinPhone(tools, console, clock, request.joining);
        if (joined.failure) {
            console.say(*joined.failure + "\n");
            return {{}, false, false, true};
        }
        // The joined phone's serial becomes the -s choice, so only it is picked; with
        // --all-devices it simply joins the others.
        if (!request.allDevices) request.serial = joined.value;
    }
    // Problems already printed are remembered, so the waiting loop does not repeat the same lines
    // on every pass.
    std::set<std::string> explained;
    bool waiting = false, searched = false;
    // The server list is fixed before the loop, so every pass asks the same servers.
    const std::vector<AdbServer> servers = otherServers(request);
    while (true) {
        Result<Attached> attached = listEveryServer(tools, servers);
        if (attached.failure) {
            bool noAdb = *attached.failure == kAdbDidNotRun;
            console.say(*attached.failure + (noAdb ? " Put adb (adb.exe on Windows) in the tools folder." : "") + "\n");
            return {};
        }
        // The network is searched at most once, and only when nothing is ready; a successful join
        // restarts the pass so the new phone gets listed.
        if (!searched && !anyReady(attached.value.devices)) {
            searched = true;
            NetworkRules rules{request.console, request.dryRun};
            if (joinPhonesFound(tools, console, attached.value.devices, rules)) continue;
        }
        Decision decision = decide(attached.value.devices, request);
        // Unreachable servers are reported ahead of device problems, and both go through the same
        // once-only filter.
        std::vector<std::string> problems = attached.value.unreachable;
        problems.insert(problems.end(), decision.problems.begin(), decision.problems.end());
        for (const std::string& problem : problems) {
            if (explained.insert(problem).second) console.say(problem + "\n");
        }
        bool unreachable = !attached.value.unreachable.empty();
        switch (decision.outcome) {
            case Outcome::Usb:
                // The plain USB case is not announced; the flag tells the caller to run commands
                // without a serial.
                return {decision.devices, true, unreachable};
            case Outcome::One:
            case Outcome::All:
                return {announced(console, decision.devices), false, unreachable};
            case Outcome::Ask:
                // Only a console can answer; otherwise the list and the ways to choose are
                // printed, and nothing runs.
                if (request.console) return {askWhich(console, decision.devices), false, unreachable};
                console.say("Several devices are attached:\n" + numbered(decision.devices) +
                            "Choose one with -s SERIAL, or by setting ANDROID_SERIAL; --all-devices takes them all.\n");
                return {};
            case Outcome::NotReady:
                if (!request.console) {
                    console.say("No device is ready, so nothing was sent.\n");
                    return {};
                }
                // The waiting notice is printed only on the first pass; the loop then lists again
                // after clock.sleep(1000), which the header calls about once a second.
                if (!waiting) console.say("Waiting for a device to be ready (Ctrl-C to stop)...\n");
                waiting = true;
                clock.sleep(1000);
                break;
        }
    }
}

std::string attachedDevicesReport(Runner& tools, DeviceConsole& console, const NetworkRules& rules) {
    // Unlike chooseDevices, this asks only the local server.
    Result<std::vector<Device>> attached = listDevices(tools);
    // A network join is tried only when the first listing worked and showed nothing ready; if a
    // phone joins, the listing is taken again.
    if (!attached.failure && !anyReady(attached.value) && joinPhonesFound(tools, console, attached.value, rules))
        attached = listDevices(tools);
    if (attached.failure) return *attached.failure + "\n";
    if (attached.value.empty()) return explainNoDevice() + "\n";
    std::string text = "Devices:\n";
    std::string problems;
    for (const Device& device : attached.value) {
        // Each device gets one line, and the explanations of unready devices follow after all the
        // device lines rather than between them.
        text += "  " + describe(device) + ": " + (isReady(device) ? "ready" : printable(device.state)) + "\n";
        if (!isReady(device)) problems += explain(device) + "\n";
    }
    return text + problems;
}
