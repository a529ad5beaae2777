#include "targeting.h"

namespace {

struct AbiName {
    uint64_t alias;
    const char* device;
    const char* splitName;
};

const AbiName abiNames[] = {
    {1, "armeabi", "armeabi"}, {2, "armeabi-v7a", "armeabi_v7a"}, {3, "arm64-v8a", "arm64_v8a"},
    {4, "x86", "x86"},         {5, "x86_64", "x86_64"},           {6, "mips", "mips"},
    {7, "mips64", "mips64"},   {8, "riscv64", "riscv64"},
};

struct DensityName {
    uint64_t alias;
    const char* name;
    int dpi;
};

const DensityName densityNames[] = {
    {1, "nodpi", kNoDpi}, {2, "ldpi", 120},  {3, "mdpi", 160},    {4, "tvdpi", 213},
    {5, "hdpi", 240},     {6, "xhdpi", 320}, {7, "xxhdpi", 480},  {8, "xxxhdpi", 640},
};

bool isLanguageCode(const std::string& text) {
    if (text.size() < 2 || text.size() > 3) return false;
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

}  // namespace

std::string abiFromAlias(uint64_t alias) {
    if (alias == 0) return "";
    for (const auto& abi : abiNames) {
        if (abi.alias == alias) return abi.device;
    }
    return "ABI " + std::to_string(alias);
}

std::string abiFromSplitName(const std::string& name) {
    for (const auto& abi : abiNames) {
        if (name == abi.splitName) return abi.device;
    }
    return "";
}

int dpiFromAlias(uint64_t alias) {
    for (const auto& density : densityNames) {
        if (density.alias == alias) return density.dpi;
    }
    return 0;
}

int dpiFromName(const std::string& name) {
    for (const auto& density : densityNames) {
        if (name == density.name) return density.dpi;
    }
    return 0;
}

Targeting targetingOfQualifier(const std::string& qualifier) {
    Targeting targeting;
    std::string abi = abiFromSplitName(qualifier);
    int dpi = dpiFromName(qualifier);
    if (!abi.empty()) {
        targeting.abi.value.push_back(abi);
    } else if (dpi != 0) {
        targeting.density.value.push_back(dpi);
    } else if (isLanguageCode(qualifier)) {
        targeting.language.value.push_back(qualifier);
    }
    return targeting;
}
