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
    Dimension<std::string> abi;         // device spelling: "arm64-v8a"
    Dimension<std::string> language;    // as written: "de", "pt-BR"
    Dimension<int> density;             // dpi, kNoDpi for nodpi
    Dimension<int> sdk;                 // minimum API levels
    Dimension<int> textureFormat;       // TextureFormat values
    Dimension<int> deviceTier;          // 0, 1, 2, ...
    Dimension<std::string> countrySet;  // names of country sets
    std::vector<std::string> deviceGroups;  // the device must belong to one of them
};

// Resources without a density: fit every screen.
constexpr int kNoDpi = 0xffff;

// Texture compression formats, by their toc.pb enum.
enum TextureFormat {
    kEtc1Rgb8 = 1, kPaletted = 2, kThreeDc = 3, kAtc = 4, kLatc = 5,
    kDxt1 = 6, kS3tc = 7, kPvrtc = 8, kAstc = 9, kEtc2 = 10,
};

// The ABI enum of a toc.pb; "" for UNSPECIFIED, "ABI <n>" for one we do not know.
std::string abiFromAlias(uint64_t alias);
// A split name's ABI ("arm64_v8a") in device spelling ("arm64-v8a"); "" when
// the text names no ABI.
std::string abiFromSplitName(const std::string& name);
// The density enum of a toc.pb in dpi; 0 for DENSITY_UNSPECIFIED and unknown values.
int dpiFromAlias(uint64_t alias);
// "xxhdpi" -> 480, "nodpi" -> kNoDpi; 0 when the text names no density.
int dpiFromName(const std::string& name);

// Every format, the most preferred first, with the GL extension that
// tells a device has it ("" for ETC2, which comes with OpenGL ES 3.0).
struct TextureFormatName {
    int format;
    const char* name;  // as in split names: "etc1_rgb8"
    const char* glExtension;
};
const std::vector<TextureFormatName>& textureFormatNames();

// The dimension a split name's qualifier (after "config.") stands for.
enum class Qualifier { None, Abi, Density, Language, TextureFormat, DeviceTier, Unknown };

// A qualifier, read without regard to case: an ABI, a density, a texture
// format ("astc", "other_tcf": the fallback, with no value), a device tier
// ("tier_1"), else a language (2 or 3 letters). Anything else is Unknown and
// targets nothing.
struct QualifierTargeting {
    Qualifier kind = Qualifier::None;
    Targeting targeting;
};
QualifierTargeting targetingOfQualifier(const std::string& qualifier);

// A conditional feature module's conditions (all must hold).
struct RequiredFeature {
    std::string name;
    int version = 0;  // for android.hardware.opengles.version: 0x30002 for 3.2
};
struct ModuleConditions {
    Dimension<int> sdk;
    std::vector<RequiredFeature> features;
    std::vector<std::string> deviceGroups;
};
