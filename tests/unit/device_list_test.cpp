/*
 * Tests parseDeviceList, which reads the lines of an adb device listing into Device records, and
 * the describe and explain texts built from a record. The daemon notice, the header and the
 * trailing empty line yield no device. A Device keeps serial, state, model and whether it is on
 * USB. Passing an AdbServer stores it on each device and adds its host and port to both texts.
 */
#include <gtest/gtest.h>

#include "devices/device_list.h"

namespace {

// Seven lines, five of them devices. The third device's state spans many words, parentheses and
// brackets before its usb: field.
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

// usb is true only for entries that carry a usb: field. describe puts the model first when one is
// known, else the serial alone, and adds USB, Wi-Fi or emulator as the expected strings show.
TEST(DeviceList, ReadsEveryEntryOfTheListing) {
    std::vector<Device> devices = parseDeviceList(kListing);
    ASSERT_EQ(devices.size(), 5u);
    struct { const char* serial; const char* state; const char* model; bool usb; const char* shown; } expected[] = {
        {"FAKE0001", "device", "Fake_Phone", true, "Fake_Phone (FAKE0001, USB)"},
        {"FAKE0002", "unauthorized", "", true, "FAKE0002 (USB)"},
        {"FAKE0003",
         "no permissions (user in plugdev group; are your udev rules wrong?); see "
         "[http://developer.android.com/tools/device.html]",
         "", true, "FAKE0003 (USB)"},
        {"192.168.1.7:5555", "device", "Pixel_7", false, "Pixel_7 (192.168.1.7:5555, Wi-Fi)"},
        {"emulator-5554", "offline", "", false, "emulator-5554 (emulator)"},
    };
    // The ASSERT above fixes devices.size() at 5, the length of expected, so expected[i] stays in
    // range.
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].serial, expected[i].serial);
        EXPECT_EQ(devices[i].state, expected[i].state);
        EXPECT_EQ(devices[i].model, expected[i].model);
        EXPECT_EQ(devices[i].usb, expected[i].usb);
        EXPECT_EQ(describe(devices[i]), expected[i].shown);
    }
}

// A serial may hold blanks, even a state word: it runs up to the state.
TEST(DeviceList, ReadsASerialWholeUpToTheState) {
    // The tab and doubled blanks inside a serial are kept. A state of several words ends where the
    // key:value fields begin. "(no serial number)" is read as one serial.
    struct { const char* line; const char* serial; const char* state; } cases[] = {
        {"Lab phone 7            device product:p model:M device:d transport_id:1", "Lab phone 7", "device"},
        {"my device 2            unauthorized usb:1-1 transport_id:2", "my device 2", "unauthorized"},
        {"two  blanks\tand tab    recovery", "two  blanks\tand tab", "recovery"},
        {"a b                    no permissions (missing udev rules? user is in the plugdev group); see "
         "[http://developer.android.com/tools/device.html] usb:1-3 transport_id:3",
         "a b", "no permissions (missing udev rules? user is in the plugdev group); see "
                "[http://developer.android.com/tools/device.html]"},
        {"(no serial number)     offline transport_id:4", "(no serial number)", "offline"},
        // A state adb does not list begins at the second word, as ever.
        {"X1                     odd state transport_id:5", "X1", "odd state"},
    };
    for (const auto& c : cases) {
        std::vector<Device> devices = parseDeviceList({c.line});
        ASSERT_EQ(devices.size(), 1u) << c.line;
        EXPECT_EQ(devices[0].serial, c.serial) << c.line;
        EXPECT_EQ(devices[0].state, c.state) << c.line;
    }
}

// Each explanation must hold a phrase for its state and the serial S1. An unusual state such as
// host appears quoted in the text.
TEST(DeviceList, ExplainsEachStateInPlainWords) {
    struct { const char* state; const char* words; } cases[] = {
        {"unauthorized", "Allow USB debugging?"}, {"offline", "Reconnect the cable"},
        {"authorizing", "still connecting"},      {"connecting", "still connecting"},
        {"recovery", "recovery mode"},            {"sideload", "sideload mode"},
        {"no permissions (x); see [y]", "plugdev"}, {"host", "\"host\""},
    };
    for (const auto& c : cases) {
        std::string text = explain(Device{"S1", c.state, "", true});
        EXPECT_NE(text.find(c.words), std::string::npos) << c.state << ": " << text;
        EXPECT_NE(text.find("S1"), std::string::npos) << c.state;
    }
    EXPECT_NE(explainNoDevice().find("USB debugging"), std::string::npos);
}

// rfind(text, 0) == 0 checks that an explanation begins with the given words. The no-permissions
// advice names only the host, while describe and the unauthorized advice give host:port.
TEST(DeviceList, NamesTheServerOfADeviceOnAnotherMachine) {
    AdbServer lab2{"lab2", "5037"};
    std::vector<Device> devices = parseDeviceList(kListing, lab2);
    ASSERT_EQ(devices.size(), 5u);
    EXPECT_TRUE(devices[0].server == lab2);
    EXPECT_EQ(describe(devices[0]), "Fake_Phone (FAKE0001, USB) on lab2:5037");
    EXPECT_EQ(explain(devices[1]).rfind("The device FAKE0002 on lab2:5037 has not allowed", 0), 0u);
    EXPECT_EQ(explain(devices[2]).rfind("The computer at lab2 gives adb no permission", 0), 0u);
}

}  // namespace
