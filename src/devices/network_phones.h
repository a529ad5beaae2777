// Phones found on the network: anyone on the Wi-Fi can announce one, so a
// phone joins a batch (or interactive mode's list) only when this computer
// paired with it, or when the person at the console says so.
#pragma once

#include <string>
#include <vector>

#include "device_list.h"
#include "tools/device_console.h"
#include "tools/runner.h"

struct NetworkRules {
    bool console = false;  // a person can answer, for a phone not paired with this computer
    bool dryRun = false;   // nothing is connected; what would be is said
};

// Connects, all at once, the phones found on the network that this
// computer paired with and those the person chose; says what became of
// each on the console, and names the ones left out. Whether any joined.
bool joinPhonesFound(Runner& tools, DeviceConsole& console, const std::vector<Device>& attached,
                     const NetworkRules& rules);
