/*
 * Sorts each phone that discovery finds by whether this computer paired with it, whether the run
 * is dry and whether a person can answer: it becomes a candidate, a console note, or a question.
 * Candidates are then connected together by connectAtOnce, whose answers come back in the
 * candidates' order, so both vectors are read by the same index.
 */
#include "network_phones.h"

#include "discovery.h"
#include "known_hosts.h"
#include "tools/adb.h"
#include "util/text.h"

namespace {

struct Candidate {
    Service service;
    bool chosen = false;  // a stranger the person chose: why it failed is said
};

std::string named(const Service& service) { return printable(service.instance) + " (" + service.address + ")"; }

}  // namespace

bool joinPhonesFound(Runner& tools, DeviceConsole& console, const std::vector<Device>& attached,
                     const NetworkRules& rules) {
    std::vector<Candidate> candidates;
    for (const FoundPhone& phone : phonesFound(tools, attached, knownHosts())) {
        const std::string name = named(phone.service);
        // In a dry run an unknown phone is neither asked about nor connected: it falls to the last
        // branch and is reported as left out.
        if (phone.known && rules.dryRun) {
            console.say("Would connect to " + name + ", found on the network (a dry run connects nothing).\n");
        } else if (phone.known) {
            candidates.push_back({phone.service, false});
        } else if (rules.console && !rules.dryRun) {
            if (askYes(console, name + " has not been paired with this computer. Use it? [y/N] "))
                candidates.push_back({phone.service, true});
        } else {
            console.say(name + " was found on the network but has not been paired with this computer, so it was "
                               "left out (to use it, pair it: --pair qr, or --pair HOST:PORT --code CODE).\n");
        }
    }
    std::vector<std::string> addresses;
    for (const Candidate& candidate : candidates) addresses.push_back(candidate.service.address);
    std::vector<ConnectAnswer> answers = connectAtOnce(tools, addresses);
    bool joined = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string name = named(candidates[i].service);
        if (answers[i].connection == Connection::Connected) {
            console.say("Connected to " + name + ", found on the network.\n");
            joined = true;
        } else if (answers[i].connection == Connection::NoAnswer) {
            console.say(name + ", found on the network, did not answer within " + std::to_string(kConnectSeconds) +
                        " s, so it was left out.\n");
        } else if (candidates[i].chosen) {
            console.say(explainConnect(answers[i], addresses[i]) + "\n");
        }
    }
    return joined;
}
