#pragma once

#include <string>
#include <vector>

#include "device_props.h"
#include "targeting.h"

// One function per targeting dimension, each judging an APK (or a variant)
// by its value against its alternatives, as bundletool does; an empty
// dimension always fits.

// The device's first ABI (in its order) found in value means yes, found in
// alternatives first means no; none found: yes only for a fallback (no value).
bool abiFits(const Dimension<std::string>& abi, const std::vector<std::string>& deviceAbis);
// Yes when the best bucket for the device (bestDpi) among value and
// alternatives is one of value; nodpi in value always fits, and so does
// everything when the device's dpi is unknown (0).
bool densityFits(const Dimension<int>& density, int deviceDpi);
// Yes when value shares a language with the device; a fallback (no value)
// fits when its alternatives leave out one of the device's languages.
bool languageFits(const Dimension<std::string>& language, const std::vector<std::string>& deviceLanguages);
// Yes when the minimum in value is at most the device's level and no
// alternative lies between the two (an alternative closer to the device wins).
bool sdkFits(const Dimension<int>& sdk, int deviceSdk);
// The device's formats, most preferred first: the first found in value
// means yes, in alternatives no; none found: yes only for the fallback.
bool textureFormatFits(const Dimension<int>& format, const std::vector<int>& deviceFormats);
// Yes when the device's tier is in value.
bool deviceTierFits(const Dimension<int>& tier, int deviceTier);
// The device is in no country set and no device group: only the fallback
// (no value) fits.
bool countrySetFits(const Dimension<std::string>& countrySet);
bool deviceGroupsFit(const std::vector<std::string>& deviceGroups);
// Every dimension at once.
bool fits(const Targeting& targeting, const DeviceSpec& device);

// Android's resource rule: an exact bucket wins; otherwise, between the
// nearest lower bucket L and the nearest higher H around the device's dpi D,
// L wins only when (2L - D) * H > D * D; with buckets on one side only, the
// nearest. nodpi is no bucket; 0 when dpis holds none.
int bestDpi(const std::vector<int>& dpis, int deviceDpi);
// The texture formats a device can use, most preferred first: those its GL
// extensions name, and ETC2 from OpenGL ES 3.0 on. None when its extensions
// are unknown, so that it gets the fallback.
std::vector<int> textureFormatsOf(const DeviceSpec& device);

// What a conditional module needs and the device lacks, in words ("needs
// the device feature android.hardware.camera.ar"); "" when it meets them all.
std::string unmetCondition(const ModuleConditions& conditions, const DeviceSpec& device);
