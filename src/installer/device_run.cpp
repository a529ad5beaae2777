/*
 * After a failure, asks a device's named server for its device list; a failed listing is said once
 * and remembered, so later calls answer unasked.
 */
#include "device_run.h"

#include "devices/server_list.h"

bool serverLost(DeviceRun& run) {
    if (run.serverGone || !run.target.server.named()) return run.serverGone;
    Result<std::vector<Device>> listing = listDevices(run.tools, run.target.server);
    if (listing.failure) run.console.say(*listing.failure + " The rest of this device's files fail.\n");
    run.serverGone = listing.failure.has_value();
    return run.serverGone;
}
