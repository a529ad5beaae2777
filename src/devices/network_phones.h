// Phones found on the network: anyone on the Wi-Fi can announce one, so a
// phone joins a batch (or interactive mode's list) only when this computer
// paired with it, or when the person at the console says so.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device_list.h"
#include "tools/runner.h"

// A yes-or-no question put to the person at the console: true for yes.
using YesNoQuestion = std::function<bool(const std::string& question)>;

struct NetworkRules {
    bool console = false;  // a person can answer
    bool dryRun = false;   // nothing is connected; what would be is said
    YesNoQuestion ask;     // on a console, for a phone not paired with this computer
};

// Connects, all at once, the phones found on the network that this
// computer paired with and those the person chose; says what became of
// each, and names the ones left out. Whether any joined.
bool joinPhonesFound(Runner& tools, const std::vector<Device>& attached, const NetworkRules& rules);
