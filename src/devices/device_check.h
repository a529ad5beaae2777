// Which devices a batch works on: asked of adb once, before the first file
// that needs a device.
#pragma once

#include <string>
#include <vector>

#include "device_list.h"
#include "tools/runner.h"

struct DeviceRequest {
    std::string serial;       // -s SERIAL, else ANDROID_SERIAL; empty: none chosen
    bool allDevices = false;  // every ready device
    bool console = false;     // a person can answer and wait
};

enum class Outcome {
    Usb,       // the one device, on USB: the plain commands
    One,       // one device, named by its serial
    All,       // every ready device
    Ask,       // several ready: the user chooses
    NotReady,  // nothing to work on yet
};

struct Decision {
    Outcome outcome = Outcome::NotReady;
    std::vector<Device> devices;        // the ones to use, or to choose from
    std::vector<std::string> problems;  // why others take no files
};

// What the listing means for the request, without asking anything.
Decision decide(const std::vector<Device>& attached, const DeviceRequest& request);

struct Chosen {
    std::vector<Device> devices;  // empty: none, nothing is to run
    bool usb = false;             // the one device on USB: the plain commands, without a serial
};

// Lists the devices (again about once a second while waiting on a console),
// explains each problem once, asks when it must, and says why when it
// gives up.
Chosen chooseDevices(Runner& tools, const DeviceRequest& request);

// The attached devices with their states in plain words, for a person
// about to type adb commands.
std::string attachedDevicesReport(Runner& tools);
