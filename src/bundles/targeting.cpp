/*
 * Maps the names and numeric aliases of ABIs, screen densities, texture formats and device tiers
 * to the values the matchers compare. targetingOfQualifier reads a config split's qualifier into
 * one dimension of targeting. It tries the kinds in a fixed order and stops at the first that
 * recognises the name; anything left is Unknown, with no values. The tables are constant, and the
 * texture format list is built once and shared by every caller.
 */
#include "targeting.h"

#include "util/text.h"

namespace {

// Each entry pairs the device's ABI spelling with the split-name spelling, which uses underscores.
// Targeting and messages carry the device spelling.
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

// Accepts two or three lowercase ASCII letters. The caller has already lowered the name, so "DE"
// passes as de.
bool isLanguageCode(const std::string& text) {
    if (text.size() < 2 || text.size() > 3) return false;
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// "tier_0" ... "tier_99": the tier's number, else -1.
int tierOfName(const std::string& name) {
    // Lengths 6 and 7 allow one or two digits, tier_0 to tier_99, so the number cannot overflow.
    // Leading zeros are accepted: tier_05 reads as 5.
    if (name.size() < 6 || name.size() > 7 || name.compare(0, 5, "tier_") != 0) return -1;
    int tier = 0;
    for (size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        tier = tier * 10 + (name[i] - '0');
    }
    return tier;
}

}  // namespace

std::string abiFromAlias(uint64_t alias) {
    // 0 yields an empty name. An alias not in the table still yields a readable name rather than
    // being dropped.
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
    // 0 is returned for an alias not in the table.
    return 0;
}

int dpiFromName(const std::string& name) {
    for (const auto& density : densityNames) {
        if (name == density.name) return density.dpi;
    }
    // 0 means the name is not a density, and targetingOfQualifier relies on that to move on.
    return 0;
}

const std::vector<TextureFormatName>& textureFormatNames() {
    // The order of this list is the device's preference order in textureFormatsOf. etc2 has no
    // extension name and is recognised there by GL ES version.
    static const std::vector<TextureFormatName> names = {
        {kAstc, "astc", "GL_KHR_texture_compression_astc_ldr"},
        {kPvrtc, "pvrtc", "GL_IMG_texture_compression_pvrtc"},
        {kS3tc, "s3tc", "GL_EXT_texture_compression_s3tc"},
        {kDxt1, "dxt1", "GL_EXT_texture_compression_dxt1"},
        {kLatc, "latc", "GL_EXT_texture_compression_latc"},
        {kAtc, "atc", "GL_AMD_compressed_ATC_texture"},
        {kThreeDc, "three_dc", "GL_AMD_compressed_3DC_texture"},
        {kEtc2, "etc2", ""},
        {kEtc1Rgb8, "etc1_rgb8", "GL_OES_compressed_ETC1_RGB8_texture"},
        {kPaletted, "paletted", "GL_OES_compressed_paletted_texture"},
    };
    return names;
}

QualifierTargeting targetingOfQualifier(const std::string& qualifier) {
    std::string name = lowerCase(qualifier);
    QualifierTargeting read;
    Targeting& targeting = read.targeting;
    // ABIs are tried first. Their split names use underscores, so "arm64_v8a" matches and
    // "arm64-v8a" does not.
    if (std::string abi = abiFromSplitName(name); !abi.empty()) {
        read.kind = Qualifier::Abi;
        targeting.abi.value.push_back(abi);
        return read;
    }
    if (int dpi = dpiFromName(name)) {
        read.kind = Qualifier::Density;
        targeting.density.value.push_back(dpi);
        return read;
    }
    // other_tcf is a texture-format split with no value. addSiblings later gives it every sibling
    // format as an alternative, which makes it the fallback.
    if (name == "other_tcf") {
        read.kind = Qualifier::TextureFormat;
        return read;
    }
    for (const auto& format : textureFormatNames()) {
        if (name != format.name) continue;
        read.kind = Qualifier::TextureFormat;
        targeting.textureFormat.value.push_back(format.format);
        return read;
    }
    if (int tier = tierOfName(name); tier >= 0) {
        read.kind = Qualifier::DeviceTier;
        targeting.deviceTier.value.push_back(tier);
        return read;
    }
    // The language test comes last because "atc" is three letters and would otherwise be read as a
    // language.
    if (isLanguageCode(name)) {
        read.kind = Qualifier::Language;
        targeting.language.value.push_back(name);
        return read;
    }
    // Several Unknown splits in one module are later left out by chooseByNameTargeting, while a
    // lone one is installed.
    read.kind = Qualifier::Unknown;
    return read;
}
