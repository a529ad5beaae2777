// A device for the bundle choice tests, from the four facts most cases need.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bundles/device_props.h"

inline DeviceSpec device(std::vector<std::string> abis, int sdk, std::vector<std::string> languages, int density) {
    DeviceSpec made;
    made.abis = std::move(abis);
    made.sdk = sdk;
    made.languages = std::move(languages);
    made.density = density;
    return made;
}
