// Which devices a batch works on: asked of adb once, before the first file
// that needs a device.
#pragma once

#include <string>
#include <vector>

#include "device_list.h"
#include "network_phones.h"
#include "pairing.h"
#include "platform/platform.h"
#include "tools/adb.h"
#include "tools/runner.h"

struct DeviceRequest {
    // -s SERIAL (or HOST:PORT/SERIAL), else ANDROID_SERIAL; empty: none chosen
    std::string serial;
    bool allDevices = false;  // every ready device, of every server
    bool console = false;     // a person can answer and wait
    std::vector<AdbServer> servers;  // named with --server: their devices join the local server's
    std::string localPort = "5037";  // the local server's, so that naming it adds nothing
    Joining joining;  // a phone to pair or connect first: it takes the files unless allDevices
    bool dryRun = false;  // phones found on the network are named, never connected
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
    std::vector<Device> devices;     // empty: none, nothing is to run
    bool usb = false;                // the one device on USB: the plain commands, without a serial
    bool serverUnreachable = false;  // a server named with --server could not be asked
    bool joinFailed = false;         // the phone to pair or connect did not join
};

// Pairs or connects the phone asked for first. Lists the devices of every
// server at once (again about once a second while waiting on a console);
// when none is ready, joins the phones that the network shows, once, as
// joinPhonesFound does. Explains each problem once (a server that cannot
// be reached among them), asks when it must, and says why when it gives up,
// all on the console.
Chosen chooseDevices(Runner& tools, DeviceConsole& console, platform::Clock& clock, const DeviceRequest& request);

// The attached devices with their states in plain words, for a person
// about to type adb commands; with none ready, after the phones that the
// network shows joined as the rules allow.
std::string attachedDevicesReport(Runner& tools, DeviceConsole& console, const NetworkRules& rules);
