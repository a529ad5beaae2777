/*
 * Tests the device records parsed from an adb listing, including their transport id, the advice
 * text for each state, and decide. decide picks the devices to use from the attached list and a
 * DeviceRequest, which holds a chosen serial and an all-devices flag. It returns an Outcome, the
 * chosen devices in listing order and a list of problems.
 */
#include <gtest/gtest.h>

#include "devices/device_check.h"
#include "devices/device_list.h"

namespace {

// The same listing as the device list test, so both check the same five entries.
const std::vector<std::string> kListing = {
    "* daemon not running; starting now at tcp:5037",
    "List of devices attached",
    "FAKE0001               device usb:1-1 product:fakeprod model:Fake_Phone device:fakedev transport_id:1",
    "FAKE0002               unauthorized usb:1-2 transport_id:2",
    "FAKE0003               no permissions (user in plugdev group; are your udev rules wrong?); see "
    "[http://developer.android.com/tools/device.html] usb:1-3 transport_id:3",
    "192.168.1.7:5555       device product:p model:Pixel_7 device:d transport_id:4",
    "emulator-5554          offline transport_id:5",
    "",
};

TEST(DeviceList, ReadsEveryEntryOfTheListing) {
    std::vector<Device> devices = parseDeviceList(kListing);
    ASSERT_EQ(devices.size(), 5u);
    struct { const char* serial; const char* state; const char* model; const char* transport; bool usb; const char* shown; }
    expected[] = {
        {"FAKE0001", "device", "Fake_Phone", "1", true, "Fake_Phone (FAKE0001, USB)"},
        {"FAKE0002", "unauthorized", "", "2", true, "FAKE0002 (USB)"},
        {"FAKE0003",
         "no permissions (user in plugdev group; are your udev rules wrong?); see "
         "[http://developer.android.com/tools/device.html]",
         "", "3", true, "FAKE0003 (USB)"},
        {"192.168.1.7:5555", "device", "Pixel_7", "4", false, "Pixel_7 (192.168.1.7:5555, Wi-Fi)"},
        {"emulator-5554", "offline", "", "5", false, "emulator-5554 (emulator)"},
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].serial, expected[i].serial);
        EXPECT_EQ(devices[i].state, expected[i].state);
        EXPECT_EQ(devices[i].model, expected[i].model);
        // transportId is the value of the transport_id: field, kept as text.
        EXPECT_EQ(devices[i].transportId, expected[i].transport);
        EXPECT_EQ(devices[i].usb, expected[i].usb);
        EXPECT_EQ(describe(devices[i]), expected[i].shown);
    }
}

TEST(DeviceList, ExplainsEachStateInPlainWords) {
    struct { const char* state; const char* words; } cases[] = {
        {"unauthorized", "Allow USB debugging?"}, {"offline", "Reconnect the cable"},
        {"authorizing", "still connecting"},      {"connecting", "still connecting"},
        {"recovery", "recovery mode"},            {"sideload", "sideload mode"},
        {"no permissions (x); see [y]", "plugdev"}, {"host", "\"host\""},
    };
    for (const auto& c : cases) {
        std::string text = explain(Device{"S1", c.state, "", "1", true});
        EXPECT_NE(text.find(c.words), std::string::npos) << c.state << ": " << text;
        EXPECT_NE(text.find("S1"), std::string::npos) << c.state;
    }
    EXPECT_NE(explainNoDevice().find("USB debugging"), std::string::npos);
}

// A device in state "device" with a fixed model and transport; usb picks USB or not.
Device ready(const char* serial, bool usb = true) { return Device{serial, "device", "M", "1", usb}; }

// An empty serial means no device was chosen.
DeviceRequest asking(const char* serial = "", bool allDevices = false) {
    DeviceRequest request;
    request.serial = serial;
    request.allDevices = allDevices;
    return request;
}

// Usb comes only from a lone ready USB device with no serial asked for. Naming it gives One
// instead, and so does a lone ready non-USB device. Several ready devices give Ask, or All when
// allDevices is set. An unready device adds one problem. A chosen serial that is unready or
// absent, or no ready device at all, gives NotReady with one problem, even when nothing is
// attached.
TEST(DeviceCheck, DecidesByWhatIsAttached) {
    Device unauthorized{"U1", "unauthorized", "", "9", true};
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
        // Only serials are compared, so the checks cover which devices were picked and in what
        // order, not their other fields.
        for (const Device& device : decision.devices) used.push_back(device.serial);
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(decision.problems.size(), c.problems) << c.what;
    }
}

}  // namespace
