#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one APK (or a variant) of a bundle is meant for, in one dimension:
// value is what it targets, alternatives what its siblings target. Both
// empty: no condition in that dimension.
template <typename T>
struct Dimension {
    std::vector<T> value;
    std::vector<T> alternatives;
    bool empty() const { return value.empty() && alternatives.empty(); }
};

struct Targeting {
    Dimension<std::string> abi;       // device spelling: "arm64-v8a"
    Dimension<std::string> language;  // as written: "de", "pt-BR"
    Dimension<int> density;           // dpi, kNoDpi for nodpi
    Dimension<int> sdk;               // minimum API levels
};

// Resources without a density: fit every screen.
constexpr int kNoDpi = 0xffff;

// The ABI enum of a toc.pb; "" for UNSPECIFIED, "ABI <n>" for one we do not know.
std::string abiFromAlias(uint64_t alias);
// A split name's ABI ("arm64_v8a") in device spelling ("arm64-v8a"); "" when
// the text names no ABI.
std::string abiFromSplitName(const std::string& name);
// The density enum of a toc.pb in dpi; 0 for DENSITY_UNSPECIFIED and unknown values.
int dpiFromAlias(uint64_t alias);
// "xxhdpi" -> 480, "nodpi" -> kNoDpi; 0 when the text names no density.
int dpiFromName(const std::string& name);

// The qualifier after "config." in a split name: an ABI, else a density,
// else a language (2 or 3 letters). Anything else targets nothing we know
// and gives empty targeting.
Targeting targetingOfQualifier(const std::string& qualifier);
