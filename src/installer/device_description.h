// What a device is, as a bundle's choice needs it: asked once per device
// per batch, in one shell, and kept on the device's run.
#pragma once

#include "bundles/device_props.h"
#include "device_run.h"
#include "util/result.h"

// A device that answers some questions only gets bundletool's fallback for
// the others; one whose shell did not run at all cannot be described.
Result<DeviceSpec> askDevice(DeviceRun& run);

// The device's Android API level; 0 when it did not tell.
int askApiLevel(DeviceRun& run);
