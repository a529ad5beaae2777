#include "matchers.h"

#include <algorithm>
#include <cstdlib>

namespace {

template <typename T>
bool holds(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool holdsLanguage(const std::vector<std::string>& locales, const std::string& language) {
    for (const auto& locale : locales) {
        if (languageOf(locale) == language) return true;
    }
    return false;
}

int lowest(const std::vector<int>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

}  // namespace

bool abiFits(const Dimension<std::string>& abi, const std::vector<std::string>& deviceAbis) {
    if (abi.empty()) return true;
    for (const auto& deviceAbi : deviceAbis) {
        if (holds(abi.value, deviceAbi)) return true;
        if (holds(abi.alternatives, deviceAbi)) return false;
    }
    return abi.value.empty();
}

bool densityFits(const Dimension<int>& density, int deviceDpi) {
    if (density.empty() || deviceDpi <= 0 || holds(density.value, kNoDpi)) return true;
    std::vector<int> all = density.value;
    all.insert(all.end(), density.alternatives.begin(), density.alternatives.end());
    int nearest = nearestDpi(all, deviceDpi);
    return nearest == 0 ? density.value.empty() : holds(density.value, nearest);
}

bool languageFits(const Dimension<std::string>& language, const std::vector<std::string>& deviceLanguages) {
    if (language.empty()) return true;
    if (language.value.empty()) {
        for (const auto& deviceLanguage : deviceLanguages) {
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
    int min = lowest(sdk.value);
    if (min > deviceSdk) return false;
    for (int alternative : sdk.alternatives) {
        if (alternative > min && alternative <= deviceSdk) return false;
    }
    return true;
}

bool fits(const Targeting& targeting, const DeviceSpec& device) {
    return abiFits(targeting.abi, device.abis) && densityFits(targeting.density, device.density) &&
           languageFits(targeting.language, device.languages) && sdkFits(targeting.sdk, device.sdk);
}

int nearestDpi(const std::vector<int>& dpis, int deviceDpi) {
    int best = 0;
    for (int dpi : dpis) {
        if (dpi <= 0 || dpi == kNoDpi) continue;
        if (best == 0) {
            best = dpi;
            continue;
        }
        long distance = std::labs(static_cast<long>(dpi) - deviceDpi);
        long bestDistance = std::labs(static_cast<long>(best) - deviceDpi);
        if (distance < bestDistance || (distance == bestDistance && dpi > best)) best = dpi;
    }
    return best;
}

std::optional<size_t> pickAbiSplit(const std::vector<Dimension<std::string>>& splits,
                                   const std::vector<std::string>& deviceAbis) {
    for (const auto& deviceAbi : deviceAbis) {
        for (size_t i = 0; i < splits.size(); ++i) {
            if (holds(splits[i].value, deviceAbi)) return i;
        }
    }
    for (size_t i = 0; i < splits.size(); ++i) {
        if (splits[i].value.empty() && abiFits(splits[i], deviceAbis)) return i;
    }
    return std::nullopt;
}

std::vector<size_t> pickDensitySplits(const std::vector<Dimension<int>>& splits, int deviceDpi) {
    std::vector<int> all;
    for (const auto& split : splits) all.insert(all.end(), split.value.begin(), split.value.end());
    int nearest = nearestDpi(all, deviceDpi);
    std::vector<size_t> picked;
    for (size_t i = 0; i < splits.size(); ++i) {
        if (deviceDpi <= 0 || holds(splits[i].value, kNoDpi) || (nearest != 0 && holds(splits[i].value, nearest)))
            picked.push_back(i);
    }
    return picked;
}

std::vector<size_t> pickLanguageSplits(const std::vector<Dimension<std::string>>& splits,
                                       const std::vector<std::string>& deviceLanguages) {
    std::vector<size_t> picked;
    for (size_t i = 0; i < splits.size(); ++i) {
        if (languageFits(splits[i], deviceLanguages)) picked.push_back(i);
    }
    return picked;
}
