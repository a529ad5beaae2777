/*
 * Judges whether one APK's targeting fits a device, dimension by dimension, as the header
 * describes. fits joins the per-dimension checks, while bestDpi and textureFormatsOf turn the
 * device's raw dpi and GL data into the values those checks compare against. unmetCondition
 * applies the same SDK and device-group checks to a conditional module, adds its feature
 * requirements, and turns the first one missed into a message. Nothing here keeps state: every
 * function reads only its arguments and the texture format table from targeting.
 */
#include "matchers.h"

#include <algorithm>

#include "util/text.h"

namespace {

template <typename T>
bool holds(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Both sides are compared by language part only, so a value "pt-BR" matches a device language
// "pt". The caller passes the device side already reduced by languageOf.
bool holdsLanguage(const std::vector<std::string>& locales, const std::string& language) {
    for (const auto& locale : locales) {
        if (languageOf(locale) == language) return true;
    }
    return false;
}

int lowest(const std::vector<int>& values) {
    // An empty list yields 0, so an SDK fallback with no value passes the first test in sdkFits
    // for any device level.
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// "0x30002" -> "3.2"
std::string glEsVersionInWords(int version) {
    // The major version sits in the high 16 bits and the minor in the low 16, as DeviceSpec stores
    // it.
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xffff);
}

constexpr const char* kGlEsFeature = "android.hardware.opengles.version";

}  // namespace

bool abiFits(const Dimension<std::string>& abi, const std::vector<std::string>& deviceAbis) {
    if (abi.empty()) return true;
    for (const auto& deviceAbi : deviceAbis) {
        // Device ABIs are walked in preference order, so the first one either list names decides.
        // Example: device {arm64-v8a, armeabi-v7a}, value {armeabi-v7a}, alternatives {arm64-v8a}:
        // arm64-v8a is met among the alternatives first, so this split does not fit.
        if (holds(abi.value, deviceAbi)) return true;
        if (holds(abi.alternatives, deviceAbi)) return false;
    }
    // No device ABI appears anywhere, which includes a device that reported none: only the
    // fallback fits.
    return abi.value.empty();
}

bool densityFits(const Dimension<int>& density, int deviceDpi) {
    if (density.empty() || deviceDpi <= 0 || holds(density.value, kNoDpi)) return true;
    std::vector<int> all = density.value;
    // Value and alternatives are pooled so the winning bucket is chosen among all siblings. A best
    // of 0 means no real bucket exists, and then only a fallback fits.
    all.insert(all.end(), density.alternatives.begin(), density.alternatives.end());
    int best = bestDpi(all, deviceDpi);
    return best == 0 ? density.value.empty() : holds(density.value, best);
}

bool languageFits(const Dimension<std::string>& language, const std::vector<std::string>& deviceLanguages) {
    if (language.empty()) return true;
    if (language.value.empty()) {
        for (const auto& deviceLanguage : deviceLanguages) {
            // For a fallback, one device language that no sibling serves is enough. Example:
            // alternatives {de, fr}, device {de, en}: en is not among them, so the fallback fits.
            if (!holdsLanguage(language.alternatives, languageOf(deviceLanguage))) return true;
        }
        return false;
    }
    for (const auto& deviceLanguage : deviceLanguages) {
        if (holdsLanguage(language.value, languageOf(deviceLanguage))) return true;
    }
    return false;
}

bool sdkFits(const Dimension<int>& sdk, int deviceSdk) {
    if (sdk.empty()) return true;
    // Example: value {21}, alternatives {26}. On device 28, 21 is at most 28, but 26 lies above 21
    // and at most 28, so the closer alternative wins and this split fails. On device 24 it fits.
    int min = lowest(sdk.value);
    if (min > deviceSdk) return false;
    for (int alternative : sdk.alternatives) {
        if (alternative > min && alternative <= deviceSdk) return false;
    }
    return true;
}

bool textureFormatFits(const Dimension<int>& format, const std::vector<int>& deviceFormats) {
    if (format.empty()) return true;
    // This is the same first-preferred-wins walk as abiFits, over the formats textureFormatsOf
    // derived. An empty list leaves only the fallback.
    for (int deviceFormat : deviceFormats) {
        if (holds(format.value, deviceFormat)) return true;
        if (holds(format.alternatives, deviceFormat)) return false;
    }
    return format.value.empty();
}

bool deviceTierFits(const Dimension<int>& tier, int deviceTier) {
    return tier.empty() || holds(tier.value, deviceTier);
}

bool countrySetFits(const Dimension<std::string>& countrySet) { return countrySet.value.empty(); }

bool deviceGroupsFit(const std::vector<std::string>& deviceGroups) { return deviceGroups.empty(); }

bool fits(const Targeting& targeting, const DeviceSpec& device) {
    // The && chain stops at the first dimension that fails, so textureFormatsOf runs only once
    // ABI, density, language and SDK already fit.
    return abiFits(targeting.abi, device.abis) && densityFits(targeting.density, device.density) &&
           languageFits(targeting.language, device.languages) && sdkFits(targeting.sdk, device.sdk) &&
           textureFormatFits(targeting.textureFormat, textureFormatsOf(device)) &&
           deviceTierFits(targeting.deviceTier, device.deviceTier) && countrySetFits(targeting.countrySet) &&
           deviceGroupsFit(targeting.deviceGroups);
}

int bestDpi(const std::vector<int>& dpis, int deviceDpi) {
    int lower = 0;   // the highest bucket at or below the device
    int higher = 0;  // the lowest bucket above it
    for (int dpi : dpis) {
        // Non-positive entries and nodpi are skipped, so neither can be returned as a bucket.
        if (dpi <= 0 || dpi == kNoDpi) continue;
        if (dpi <= deviceDpi) lower = std::max(lower, dpi);
        else if (higher == 0 || dpi < higher) higher = dpi;
    }
    // On an exact match, or with buckets on one side only, that side's nearest bucket is returned.
    if (lower == 0 || higher == 0 || lower == deviceDpi) return lower != 0 ? lower : higher;
    // The values are widened so the products cannot overflow int. Device 400 with L 320 and H 480:
    // (640 - 400) * 480 = 115200 is not above 160000, so 480 wins. Device 360: (640 - 360) * 480 =
    // 134400 > 129600, so 320 wins.
    long long l = lower, h = higher, d = deviceDpi;
    return (2 * l - d) * h > d * d ? lower : higher;
}

std::vector<int> textureFormatsOf(const DeviceSpec& device) {
    std::vector<int> formats;
    // Unknown extensions give no formats even when glEsVersion is known, so ETC2 is not inferred
    // either.
    if (device.glExtensions.empty()) return formats;
    for (const auto& format : textureFormatNames()) {
        // ETC2 has no extension name in the table and is judged by the GL ES version, 0x30000
        // being 3.0 in DeviceSpec's encoding. The table's order becomes the device's preference
        // order.
        bool has = format.format == kEtc2 ? device.glEsVersion >= 0x30000
                                          : device.glExtensions.count(format.glExtension) > 0;
        if (has) formats.push_back(format.format);
    }
    return formats;
}

std::string unmetCondition(const ModuleConditions& conditions, const DeviceSpec& device) {
    // The checks run in a fixed order: SDK, then features as listed, then device groups. Only the
    // first miss is reported.
    if (!sdkFits(conditions.sdk, device.sdk))
        return "needs Android API level " + std::to_string(lowest(conditions.sdk.value)) + " or newer";
    for (const auto& feature : conditions.features) {
        // The GL ES feature is compared by version against the device's number, since features
        // holds names without versions.
        if (feature.name == kGlEsFeature) {
            if (device.glEsVersion < feature.version) return "needs OpenGL ES " + glEsVersionInWords(feature.version);
        } else if (device.features.count(feature.name) == 0) {
            return "needs the device feature " + feature.name;
        }
    }
    if (!deviceGroupsFit(conditions.deviceGroups))
        return "only for the device groups " + joined(conditions.deviceGroups, " or ");
    return "";
}
