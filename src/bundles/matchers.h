#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device_props.h"
#include "targeting.h"

// One function per targeting dimension. The "fits" functions judge a variant
// or a standalone APK by its value against its alternatives; the "pick"
// functions choose among the config splits of one module in one dimension.

// The device's first ABI (in its order) found in value means yes, found in
// alternatives first means no; none found: yes only for a fallback (no value).
bool abiFits(const Dimension<std::string>& abi, const std::vector<std::string>& deviceAbis);
// Yes when the bucket nearest the device (nearestDpi) is one of value; nodpi
// in value always fits, and so does everything when the device's dpi is unknown (0).
bool densityFits(const Dimension<int>& density, int deviceDpi);
// Yes when value shares a language with the device; a fallback (no value)
// fits when its alternatives leave out one of the device's languages.
bool languageFits(const Dimension<std::string>& language, const std::vector<std::string>& deviceLanguages);
// Yes when the minimum in value is at most the device's level and no
// alternative lies between the two (an alternative closer to the device wins).
bool sdkFits(const Dimension<int>& sdk, int deviceSdk);
// Every dimension at once, for variants and standalone APKs.
bool fits(const Targeting& targeting, const DeviceSpec& device);

// The bucket nearest deviceDpi among dpis (ties: the higher); nodpi is no
// bucket. 0 when dpis holds none.
int nearestDpi(const std::vector<int>& dpis, int deviceDpi);

// The ABI split for the device's first ABI that has one, else the fallback
// split (no value), else none.
std::optional<size_t> pickAbiSplit(const std::vector<Dimension<std::string>>& splits,
                                   const std::vector<std::string>& deviceAbis);
// The nodpi splits and the splits of the bucket nearest the device; all of
// them when the device's dpi is unknown (0).
std::vector<size_t> pickDensitySplits(const std::vector<Dimension<int>>& splits, int deviceDpi);
// The splits of the device's languages (and a fallback, as languageFits says).
std::vector<size_t> pickLanguageSplits(const std::vector<Dimension<std::string>>& splits,
                                       const std::vector<std::string>& deviceLanguages);
