#include <gtest/gtest.h>

#include "devices/device_check.h"

namespace {

Device ready(const char* serial, bool usb = true) { return Device{serial, "device", "M", usb}; }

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
    };
    for (const Case& c : cases) {
        Decision decision = decide(c.attached, c.request);
        EXPECT_EQ(decision.outcome, c.outcome) << c.what;
        std::vector<std::string> used;
        for (const Device& device : decision.devices) used.push_back(device.serial);
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(decision.problems.size(), c.problems) << c.what;
    }
}

}  // namespace
