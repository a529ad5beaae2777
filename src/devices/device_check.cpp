#include "device_check.h"

#include <set>

#include "platform/platform.h"
#include "tools/adb.h"
#include "util/result.h"
#include "util/text.h"

namespace {

std::vector<std::string> problemsOf(const std::vector<Device>& attached) {
    std::vector<std::string> problems;
    for (const Device& device : attached) {
        if (!isReady(device)) problems.push_back(explain(device));
    }
    return problems;
}

Result<std::vector<Device>> listDevices(Runner& tools) {
    std::vector<std::string> lines;
    int status = tools.eachLine(devicesCommand(), [&](const std::string& line) { lines.push_back(line); });
    if (status != 0) return {{}, "Could not list the devices: adb did not run."};
    return {parseDeviceList(lines)};
}

std::string numbered(const std::vector<Device>& devices) {
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
        text += "  " + std::to_string(i + 1) + ". " + describe(devices[i]) + "\n";
    }
    return text;
}

// "Using NAME (SERIAL, USB).", a line per device; the devices.
std::vector<Device> announced(const std::vector<Device>& devices) {
    for (const Device& device : devices) platform::print("Using " + describe(device) + ".\n");
    return devices;
}

// The user's pick: a number, or "a" for all, blanks around it allowed.
// Empty at end of input.
std::vector<Device> askWhich(const std::vector<Device>& ready) {
    platform::print("Several devices are attached:\n" + numbered(ready));
    std::string range = "1-" + std::to_string(ready.size());
    while (true) {
        platform::print("Which one should the files go to? [" + range + ", a for all] ");
        std::string typed;
        if (!platform::readLine(typed)) {
            platform::print("\n");
            return {};
        }
        std::string answer = trimmed(typed);
        if (answer == "a" || answer == "A") return announced(ready);
        bool digits = !answer.empty() && answer.size() < 5 &&
                      answer.find_first_not_of("0123456789") == std::string::npos;
        size_t pick = digits ? std::stoul(answer) : 0;
        if (pick >= 1 && pick <= ready.size()) return announced({ready[pick - 1]});
        platform::print("Type a number from " + range + ", or a.\n");
    }
}

}  // namespace

Decision decide(const std::vector<Device>& attached, const DeviceRequest& request) {
    Decision decision;
    if (!request.serial.empty()) {
        for (const Device& device : attached) {
            if (device.serial != request.serial) continue;
            if (isReady(device)) decision = {Outcome::One, {device}, {}};
            else decision.problems.push_back(explain(device));
            return decision;
        }
        decision.problems.push_back("The device " + request.serial +
                                    " (chosen with -s or ANDROID_SERIAL) is not attached.");
        return decision;
    }
    decision.problems = problemsOf(attached);
    for (const Device& device : attached) {
        if (isReady(device)) decision.devices.push_back(device);
    }
    if (attached.empty()) decision.problems.push_back(explainNoDevice());
    if (decision.devices.empty()) return decision;
    if (request.allDevices) decision.outcome = Outcome::All;
    else if (decision.devices.size() > 1) decision.outcome = Outcome::Ask;
    else decision.outcome = attached.size() == 1 && attached[0].usb ? Outcome::Usb : Outcome::One;
    return decision;
}

Chosen chooseDevices(Runner& tools, const DeviceRequest& request) {
    std::set<std::string> explained;
    bool waiting = false;
    while (true) {
        Result<std::vector<Device>> attached = listDevices(tools);
        if (attached.failure) {
            platform::print(*attached.failure + " Put adb (adb.exe on Windows) in the tools folder.\n");
            return {};
        }
        Decision decision = decide(attached.value, request);
        for (const std::string& problem : decision.problems) {
            if (explained.insert(problem).second) platform::print(problem + "\n");
        }
        switch (decision.outcome) {
            case Outcome::Usb:
                return {decision.devices, true};
            case Outcome::One:
            case Outcome::All:
                return {announced(decision.devices), false};
            case Outcome::Ask:
                if (request.console) return {askWhich(decision.devices), false};
                platform::print("Several devices are attached:\n" + numbered(decision.devices) +
                                "Choose one with -s SERIAL, or by setting ANDROID_SERIAL; --all-devices "
                                "takes them all.\n");
                return {};
            case Outcome::NotReady:
                if (!request.console) {
                    platform::print("No device is ready, so nothing was sent.\n");
                    return {};
                }
                if (!waiting) platform::print("Waiting for a device to be ready (Ctrl-C to stop)...\n");
                waiting = true;
                platform::sleepMilliseconds(1000);
                break;
        }
    }
}

std::string attachedDevicesReport(Runner& tools) {
    Result<std::vector<Device>> attached = listDevices(tools);
    if (attached.failure) return *attached.failure + "\n";
    if (attached.value.empty()) return explainNoDevice() + "\n";
    std::string text = "Devices:\n";
    std::string problems;
    for (const Device& device : attached.value) {
        text += "  " + describe(device) + ": " + (isReady(device) ? "ready" : device.state) + "\n";
        if (!isReady(device)) problems += explain(device) + "\n";
    }
    return text + problems;
}
