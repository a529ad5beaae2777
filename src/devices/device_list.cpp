/*
 * Parses the lines of `adb devices -l` into Device records and puts their states into words for
 * users. Each entry line is split into words along with their offsets. Trailing key:value fields
 * are peeled off from the end, stateStart finds where the state begins, and the serial is cut from
 * the raw line before it, so blanks inside a serial survive. describe, connectionOf and explain
 * then read the parsed fields, and onServer adds a server's name only for devices that a named
 * server listed.
 */
#include "device_list.h"

#include <algorithm>

#include "util/text.h"

namespace {

// Matched as prefixes, so a word like "model:Pixel_7" counts as a field.
const char* const kFields[] = {"usb:", "product:", "model:", "device:", "transport_id:"};

bool isField(const std::string& word) {
    for (const char* field : kFields) {
        if (word.rfind(field, 0) == 0) return true;
    }
    return false;
}

// The words of a line between blanks, and where each starts.
std::vector<std::string> wordsOf(const std::string& line, std::vector<size_t>& starts) {
    std::vector<std::string> words;
    // The offsets index the original line, which lets parseDeviceList slice out the serial with
    // its inner blanks intact.
    for (size_t at = line.find_first_not_of(" \t"); at != std::string::npos; at = line.find_first_not_of(" \t", at)) {
        size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        starts.push_back(at);
        at = end;
    }
    return words;
}

// The states adb lists, each one word; "no permissions (...); see [...]" is
// the one of several.
const char* const kStates[] = {"device",   "offline",    "unauthorized", "authorizing", "connecting",
                               "recovery", "rescue",     "sideload",     "bootloader",  "host",
                               "detached", "unknown"};

bool isState(const std::string& word) {
    for (const char* state : kStates) {
        if (word == state) return true;
    }
    return false;
}

// Which word the state begins with, among the words before the fields. A
// serial may hold blanks, even a state word: the state is the last thing
// before the fields. Another state than adb's own begins at the second word.
size_t stateStart(const std::vector<std::string>& words, size_t end) {
    // With end > 2, the last word before the fields may be a state that follows a multiword
    // serial; with only two words, the state is word 1 anyway.
    if (end > 2 && isState(words[end - 1])) return end - 1;
    // The scan stops at i = 2, so "no" is never taken from the first word, which always belongs to
    // the serial.
    for (size_t i = end - 1; i > 1; --i) {
        if (words[i - 1] == "no" && words[i] == "permissions") return i - 1;
    }
    return 1;
}

std::string onServer(const Device& device) {
    return device.server.named() ? " on " + nameOf(device.server) : "";
}

}  // namespace

std::vector<Device> parseDeviceList(const std::vector<std::string>& lines, const AdbServer& server) {
    std::vector<Device> devices;
    for (const std::string& line : lines) {
        std::vector<size_t> starts;
        std::vector<std::string> words = wordsOf(line, starts);
        // Not an entry: the heading, the server's start-up notes, empty lines.
        if (words.size() < 2 || line[0] == ' ' || line[0] == '\t' || line[0] == '*' ||
            line.rfind("List of devices", 0) == 0) {
            // Fewer than two words cannot hold both a serial and a state.
            continue;
        }
        Device device;
        device.server = server;
        // The key:value fields follow the state.
        size_t end = words.size();
        while (end > 1 && isField(words[end - 1])) --end;
        // "ABC unauthorized usb:1-1" leaves end = 2, so the state starts at word 1; "my phone
        // device model:X" gives end = 3 and the state at word 2.
        size_t state = stateStart(words, end);
        // The serial is everything before the state's first word, trimmed, so the second example
        // above yields the serial "my phone" with its blank.
        device.serial = trimmed(std::string_view(line).substr(0, starts[state]));
        // A multiword state such as "no permissions (...)" is rejoined with single blanks, so runs
        // of blanks or tabs inside it are not kept.
        for (size_t i = state; i < end; ++i) device.state += (i > state ? " " : "") + words[i];
        for (size_t i = end; i < words.size(); ++i) {
            const std::string& word = words[i];
            // Each field's value is the text after its first colon.
            std::string value = word.substr(word.find(':') + 1);
            if (word.rfind("usb:", 0) == 0) device.usb = true;
            if (word.rfind("model:", 0) == 0) device.model = value;
        }
        // When every word after the first is a field, as in "ABC usb:1-1", no state word remains
        // and the line is dropped.
        if (!device.state.empty()) devices.push_back(device);
    }
    return devices;
}

// Only the exact state "device" counts; "no permissions" and every other state do not.
bool isReady(const Device& device) { return device.state == "device"; }

std::string connectionOf(const Device& device) {
    if (device.usb) return "USB";
    // Any device that is neither on USB nor named emulator-... is reported as Wi-Fi.
    return device.serial.rfind("emulator-", 0) == 0 ? "emulator" : "Wi-Fi";
}

std::string describe(const Device& device) {
    std::string where = onServer(device);
    std::string serial = printable(device.serial);
    // Serial and model pass through printable before reaching the user; without a model, the
    // serial leads.
    if (device.model.empty()) return serial + " (" + connectionOf(device) + ")" + where;
    return printable(device.model) + " (" + serial + ", " + connectionOf(device) + ")" + where;
}

std::string explain(const Device& device) {
    const std::string& s = device.state;
    const std::string who = "The device " + printable(device.serial) + onServer(device);
    if (s == "unauthorized") {
        return who + " has not allowed USB debugging from this computer. Unlock the phone and accept the "
               "\"Allow USB debugging?\" dialog. If no dialog shows, reconnect the cable, or revoke the USB "
               "debugging authorizations in the phone's developer options and connect it again.";
    }
    if (s == "offline") {
        return who + " is offline: adb sees it but cannot talk to it. Reconnect the cable (or, over Wi-Fi, "
               "connect again); if it stays offline, turn USB debugging off and on again on the phone.";
    }
    if (s == "authorizing" || s == "connecting") {
        return who + " is still connecting. Unlock the phone and accept the USB debugging dialog if it shows.";
    }
    if (s == "recovery") return who + " is in recovery mode. Restart it into Android to install files.";
    if (s == "sideload") return who + " is in sideload mode. Finish or cancel the sideload and restart it into Android.";
    if (s == "bootloader") return who + " is in the bootloader. Restart it into Android to install files.";
    // A prefix test, because this state carries adb's own explanation after the two words.
    if (s.rfind("no permissions", 0) == 0) {
        // When a named server listed the device, the missing USB permission is on that server's
        // host, so that host is named instead of this computer.
        std::string computer = device.server.named() ? "The computer at " + device.server.host : "This computer";
        return computer + " gives adb no permission to use the USB device " + printable(device.serial) +
               ". On Linux, install the udev rules for Android devices (Debian: apt-get install "
               "android-sdk-platform-tools-common), add yourself to the plugdev group (usermod -aG plugdev "
               "$USER, then log in again), and reconnect the phone.";
    }
    // Any other state, whether in kStates or not, gets a generic sentence that quotes it.
    return who + " is in the state \"" + printable(s) + "\" and cannot take files now.";
}

std::string explainNoDevice() {
    return "No device is attached. Connect the phone with a USB cable and turn on USB debugging in its "
           "developer options (to show those, tap \"Build number\" in Settings > About phone seven times).";
}
