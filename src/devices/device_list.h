// What `adb devices -l` says is attached, and what each state means to a user.
#pragma once

#include <string>
#include <vector>

#include "tools/adb.h"

struct Device {
    std::string serial;
    std::string state;  // "device" when ready
    std::string model;
    bool usb = false;
    AdbServer server{};  // the one that listed it
};

// The entries of the listing's lines; other lines are left out.
std::vector<Device> parseDeviceList(const std::vector<std::string>& lines, const AdbServer& server = {});
// Ready, and named by a serial that a command line can carry.
bool isReady(const Device& device);
// "USB", "Wi-Fi" or "emulator".
std::string connectionOf(const Device& device);
// "Pixel_7 (SERIAL, USB)", with " on lab2:5037" for a named server's: how a
// device is named to the user.
std::string describe(const Device& device);
// Why a device that is not ready takes no files, and what to do about it.
std::string explain(const Device& device);
std::string explainNoDevice();
