#include <gtest/gtest.h>

#include "devices/device_check.h"
#include "fake_runner.h"

namespace {

// A ready device, state "device" and model "M", on USB unless told otherwise, of the local server.
Device ready(const char* serial, bool usb = true) { return Device{serial, "device", "M", usb}; }

// Two hosts on the same port, and a loopback server on a port other than 5037.
const AdbServer lab2{"lab2", "5037"}, lab3{"lab3", "5037"}, loopback{"127.0.0.1", "5038"};

// A ready USB device reached through the given named server.
Device on(const AdbServer& server, const char* serial) { return Device{serial, "device", "M", true, server}; }

// serial may be a bare serial or HOST:PORT/SERIAL; allDevices asks for every ready device.
DeviceRequest asking(const char* serial = "", bool allDevices = false) {
    DeviceRequest request;
    request.serial = serial;
    request.allDevices = allDevices;
    return request;
}

TEST(DeviceCheck, DecidesByWhatIsAttached) {
    Device unauthorized{"U1", "unauthorized", "", true};
    struct Case {
        const char* what;
        std::vector<Device> attached;
        DeviceRequest request;
        Outcome outcome;
        std::vector<std::string> used;
        size_t problems;
    } cases[] = {
        {"one on USB", {ready("A")}, asking(), Outcome::Usb, {"A"}, 0},
        {"one over Wi-Fi", {ready("10.0.0.2:5555", false)}, asking(), Outcome::One, {"10.0.0.2:5555"}, 0},
        {"one ready of two", {ready("A"), unauthorized}, asking(), Outcome::One, {"A"}, 1},
        {"several ready", {ready("A"), ready("B")}, asking(), Outcome::Ask, {"A", "B"}, 0},
        {"several, all asked for", {ready("A"), unauthorized, ready("B")}, asking("", true), Outcome::All, {"A", "B"}, 1},
        {"chosen", {ready("A"), ready("B")}, asking("B"), Outcome::One, {"B"}, 0},
        {"chosen, on USB alone", {ready("A")}, asking("A"), Outcome::One, {"A"}, 0},
        {"chosen, not ready", {ready("A"), unauthorized}, asking("U1"), Outcome::NotReady, {}, 1},
        {"chosen, not attached", {ready("A")}, asking("Z"), Outcome::NotReady, {}, 1},
        {"none", {}, asking(), Outcome::NotReady, {}, 1},
        {"none ready", {unauthorized}, asking(), Outcome::NotReady, {}, 1},
        {"none ready, all asked for", {unauthorized}, asking("", true), Outcome::NotReady, {}, 1},
        // Devices of named servers: the plain commands would reach the local server.
        {"one on USB, of a named server", {on(lab2, "B")}, asking(), Outcome::One, {"lab2:5037/B"}, 0},
        {"all, of every server", {ready("A"), on(lab2, "B"), on(lab3, "C")}, asking("", true), Outcome::All,
         {"A", "lab2:5037/B", "lab3:5037/C"}, 0},
        {"several, of two servers", {ready("A"), on(lab2, "B")}, asking(), Outcome::Ask, {"A", "lab2:5037/B"}, 0},
        {"chosen by a serial one server has", {ready("A"), on(lab2, "B")}, asking("B"), Outcome::One,
         {"lab2:5037/B"}, 0},
        {"chosen by server and serial", {ready("B"), on(lab2, "B"), on(lab3, "B")}, asking("lab3:5037/B"),
         Outcome::One, {"lab3:5037/B"}, 0},
        {"chosen as localhost", {on(loopback, "B")}, asking("localhost:5038/B"), Outcome::One, {"127.0.0.1:5038/B"}, 0},
        {"the local server by its address", {ready("B"), on(lab2, "B")}, asking("127.0.0.1:5037/B"), Outcome::One,
         {"B"}, 0},
        {"a serial of two servers", {ready("B"), on(lab2, "B")}, asking("B"), Outcome::NotReady, {}, 1},
        {"a server without that serial", {on(lab2, "B")}, asking("lab3:5037/B"), Outcome::NotReady, {}, 1},
    };
    // decide is called once per case, with no tools, so it is checked here apart from the device
    // listing.
    for (const Case& c : cases) {
        Decision decision = decide(c.attached, c.request);
        EXPECT_EQ(decision.outcome, c.outcome) << c.what;
        std::vector<std::string> used;
        for (const Device& device : decision.devices)
            used.push_back(device.server.named() ? nameOf(device.server) + "/" + device.serial : device.serial);
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(decision.problems.size(), c.problems) << c.what;
    }
}

TEST(DeviceCheck, ASerialOfSeveralServersIsNamedWithEachServer) {
    Decision decision = decide({ready("B"), on(lab2, "B"), on(lab3, "B")}, asking("B"));
    ASSERT_EQ(decision.problems.size(), 1u);
    EXPECT_EQ(decision.problems[0], "Devices of several adb servers have the serial B. Choose one with "
                                    "-s HOST:PORT/SERIAL: 127.0.0.1:5037/B, lab2:5037/B, lab3:5037/B.");
}

std::vector<std::string> serialsOf(const std::vector<Device>& devices) {
    std::vector<std::string> serials;
    for (const Device& device : devices) serials.push_back(device.serial);
    return serials;
}

// Counts occurrences of line in said. Searching again from at + 1 also counts overlapping ones.
size_t timesSaid(const std::string& said, const std::string& line) {
    size_t times = 0;
    for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++times;
    return times;
}

// Several ready devices, and a person at the console: a number picks one, a
// picks all, and a line that picks none is followed by how to pick.
TEST(DeviceCheck, ThePersonAtTheConsolePicksAmongSeveralDevices) {
    // Two ready USB devices, so decide asks and the console picks.
    const char* listing = "List of devices attached\nA  device usb:1-1 model:PA transport_id:1\n"
                          "B  device usb:1-2 model:PB transport_id:2\n\n";
    // The lines typed in turn, the serials expected, and how many times the picking hint is
    // printed.
    struct {
        const char* what;
        std::deque<std::string> typed;
        std::vector<std::string> chosen;
        size_t hints;
    } cases[] = {
        {"a number, blanks around it", {" 2 "}, {"B"}, 0},
        {"all", {"A"}, {"A", "B"}, 0},
        {"lines that pick none, then one", {"x", "0", "3", "00001", "", "1"}, {"A"}, 5},
        {"the input ends", {"x"}, {}, 1},
    };
    // A person at the console is assumed.
    DeviceRequest request;
    request.console = true;
    // The prompt is printed once more than the hint, since one line is asked for before any hint.
    // "x", "0", "3", "00001" and "" each bring a hint: "00001" is refused even though it reads as
    // 1. "A" picks all. When input runs out, no device is chosen. "Using " is said once per chosen
    // device.
    for (const auto& c : cases) {
        FakeRunner tools;
        // answer keeps giving the same listing however often devices -l runs.
        tools.answer("devices -l", {0, listing});
        tools.typed = c.typed;
        Chosen chosen = chooseDevices(tools, tools, tools, request);
        EXPECT_EQ(serialsOf(chosen.devices), c.chosen) << c.what;
        EXPECT_EQ(timesSaid(tools.said, "Which one should the files go to? [1-2, a for all] "), c.hints + 1) << c.what;
        EXPECT_EQ(timesSaid(tools.said, "Type a number from 1-2, or a.\n"), c.hints) << c.what << "\n" << tools.said;
        EXPECT_EQ(timesSaid(tools.said, "Using "), c.chosen.size()) << c.what;
    }
}

// With a person at the console, the devices are listed again each second
// until one is ready; without one, the batch gives up at once.
TEST(DeviceCheck, WaitsForADeviceOnlyWhereAPersonCanWait) {
    // A listing whose only device is unauthorized, so decide finds nothing ready.
    const char* unauthorized = "List of devices attached\nA  unauthorized usb:1-1 transport_id:1\n\n";
    const char* ready = "List of devices attached\nA  device usb:1-1 model:PA transport_id:1\n\n";
    struct {
        bool console;
        std::vector<std::string> chosen;
        int64_t waited;
    } cases[] = {{true, {"A"}, 2000}, {false, {}, 0}};
    // Two unauthorized listings come before the ready one. With a console the loop polls twice, a
    // second each, so the fake clock reads 2000 when A is found. The waiting notice is said once,
    // not per poll. Without a console the first listing ends the batch with no device and no time
    // spent.
    for (const auto& c : cases) {
        FakeRunner tools;
        tools.answerOnce("devices -l", {0, unauthorized})
            .answerOnce("devices -l", {0, unauthorized})
            .answer("devices -l", {0, ready});
        DeviceRequest request;
        request.console = c.console;
        Chosen chosen = chooseDevices(tools, tools, tools, request);
        EXPECT_EQ(serialsOf(chosen.devices), c.chosen) << c.console;
        EXPECT_EQ(tools.now, c.waited) << c.console;
        EXPECT_EQ(timesSaid(tools.said, "Waiting for a device to be ready"), c.console ? 1u : 0u) << tools.said;
    }
}

}  // namespace
