// Builds toc.pb bytes for tests: the protobuf wire format, by hand, with the
// field numbers of bundletool's BuildApksResult.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace toc {

// Emits the value seven bits at a time, lowest group first, setting the high bit on every byte
// except the last. For example, 300 gives 0xAC then 0x02. The do-while means zero still produces
// one byte, 0x00.
inline std::string varint(uint64_t value) {
    std::string bytes;
    do {
        unsigned char byte = value & 0x7f;
        value >>= 7;
        // The continuation bit goes on only while higher bits remain after the shift, so the final
        // byte always has its high bit clear.
        bytes += static_cast<char>(value ? byte | 0x80 : byte);
    } while (value);
    return bytes;
}

// Writes a tag with wire type 0 (the field number shifted left three bits, low bits zero), then
// the value as a varint. For example, number(2, 1) is 0x10 0x01.
inline std::string number(uint64_t field, uint64_t value) { return varint(field << 3) + varint(value); }
// Writes wire type 2: the tag ORed with 2, the payload length as a varint, then the raw payload.
// For example, message(1, "base") is 0x0A 0x04 followed by the four letters. An empty payload
// still writes a tag and a zero length, so the field counts as present.
inline std::string message(uint64_t field, const std::string& payload) {
    return varint(field << 3 | 2) + varint(payload.size()) + payload;
}

// Abi and density enums as in targeting.proto.
enum Abi { ARMEABI = 1, ARMEABI_V7A = 2, ARM64_V8A = 3, X86 = 4, X86_64 = 5 };
enum Density { NODPI = 1, LDPI = 2, MDPI = 3, TVDPI = 4, HDPI = 5, XHDPI = 6, XXHDPI = 7, XXXHDPI = 8 };

// Wraps each ABI in its own message, with the enum in field 1. The chosen values go in field 1 and
// the alternatives in field 2. For example, abis({ARM64_V8A}) is 0x0A 0x02 0x08 0x03.
inline std::string abis(const std::vector<int>& value, const std::vector<int>& alternatives = {}) {
    std::string bytes;
    for (int abi : value) bytes += message(1, number(1, abi));
    for (int abi : alternatives) bytes += message(2, number(1, abi));
    return bytes;
}
// Uses the same layout as abis: each density is wrapped with its enum in field 1, the values go in
// field 1 and the alternatives in field 2.
inline std::string densities(const std::vector<int>& value, const std::vector<int>& alternatives = {}) {
    std::string bytes;
    for (int alias : value) bytes += message(1, number(1, alias));
    for (int alias : alternatives) bytes += message(2, number(1, alias));
    return bytes;
}
// Writes the language strings directly as length-delimited fields, without the per-entry wrapper
// that abis and densities use.
inline std::string languages(const std::vector<std::string>& value, const std::vector<std::string>& alternatives = {}) {
    std::string bytes;
    for (const auto& language : value) bytes += message(1, language);
    for (const auto& language : alternatives) bytes += message(2, language);
    return bytes;
}
// google.protobuf.Int32Value: 0 is the empty message.
inline std::string int32Value(int value) { return value == 0 ? "" : number(1, value); }
// A min of 0 makes the inner Int32Value empty, so the result is 0x0A 0x00: an SdkVersion is
// present but holds no number.
inline std::string sdkVersion(int min) { return message(1, int32Value(min)); }
// Writes exactly one SdkVersion as the value in field 1, and repeats field 2 for each alternative.
inline std::string sdks(int value, const std::vector<int>& alternatives = {}) {
    std::string bytes = message(1, sdkVersion(value));
    for (int min : alternatives) bytes += message(2, sdkVersion(min));
    return bytes;
}

// Texture compression formats as in targeting.proto.
enum Texture { ETC1_RGB8 = 1, PALETTED = 2, THREE_DC = 3, ATC = 4, LATC = 5, DXT1 = 6, S3TC = 7, PVRTC = 8, ASTC = 9,
               ETC2 = 10 };
// Uses the abis layout: each format's enum goes in field 1 of its own message, values in field 1,
// alternatives in field 2.
inline std::string textures(const std::vector<int>& value, const std::vector<int>& alternatives = {}) {
    std::string bytes;
    for (int alias : value) bytes += message(1, number(1, alias));
    for (int alias : alternatives) bytes += message(2, number(1, alias));
    return bytes;
}
// DeviceTierTargeting keeps value in field 3 and alternatives in 4.
inline std::string tiers(const std::vector<int>& value, const std::vector<int>& alternatives = {}) {
    std::string bytes;
    // Each tier becomes an Int32Value, so tier 0 is written as the empty message 0x1A 0x00.
    for (int tier : value) bytes += message(3, int32Value(tier));
    for (int tier : alternatives) bytes += message(4, int32Value(tier));
    return bytes;
}
// CountrySetTargeting and DeviceGroupTargeting: strings.
inline std::string countrySets(const std::vector<std::string>& value, const std::vector<std::string>& alternatives = {}) {
    // Has the same wire layout as languages (strings in fields 1 and 2), so it reuses that
    // function.
    return languages(value, alternatives);
}
// Writes only the values in field 1; no alternatives are ever written.
inline std::string deviceGroups(const std::vector<std::string>& value) { return languages(value); }

// Each part given is already the bytes of its targeting message; "" leaves it out.
struct ApkTargets {
    // Every parameter is positional with a default, so ApkTargets(abis(...)) sets only the ABI
    // part. A default-constructed ApkTargets sets nothing.
    ApkTargets(std::string abi = "", std::string language = "", std::string density = "", std::string sdk = "",
               std::string texture = "", std::string tier = "", std::string countrySet = "", std::string groups = "")
        : abi(std::move(abi)), language(std::move(language)), density(std::move(density)), sdk(std::move(sdk)),
          texture(std::move(texture)), tier(std::move(tier)), countrySet(std::move(countrySet)),
          groups(std::move(groups)) {}
    // Each field holds bytes that are already encoded, such as the output of abis or sdks, and is
    // not a name.
    std::string abi, language, density, sdk, texture, tier, countrySet, groups;
};
// Writes each non-empty part under its ApkTargeting field number, in ascending field order. With
// every part empty the result is "", which callers still wrap as a present but empty message.
inline std::string apkTargeting(const ApkTargets& t) {
    std::string bytes;
    if (!t.abi.empty()) bytes += message(1, t.abi);
    if (!t.language.empty()) bytes += message(3, t.language);
    if (!t.density.empty()) bytes += message(4, t.density);
    if (!t.sdk.empty()) bytes += message(5, t.sdk);
    if (!t.texture.empty()) bytes += message(6, t.texture);
    if (!t.tier.empty()) bytes += message(9, t.tier);
    if (!t.countrySet.empty()) bytes += message(10, t.countrySet);
    if (!t.groups.empty()) bytes += message(11, t.groups);
    return bytes;
}
// Places sdk in field 1, abi in 2, density in 3 and texture in 5. When requiresSdkRuntime is set,
// field 6 holds a message whose field 1 is 1. Parts that are empty are left out.
inline std::string variantTargeting(const std::string& sdk, const std::string& abi = "", const std::string& density = "",
                                    bool requiresSdkRuntime = false, const std::string& texture = "") {
    std::string bytes;
    if (!sdk.empty()) bytes += message(1, sdk);
    if (!abi.empty()) bytes += message(2, abi);
    if (!density.empty()) bytes += message(3, density);
    if (!texture.empty()) bytes += message(5, texture);
    if (requiresSdkRuntime) bytes += message(6, number(1, 1));
    return bytes;
}

// Writes targeting in field 1, path in field 2 and split metadata in field 3. The split id is left
// out when it is empty, and the master flag is written as field 2 with value 1 only when it is
// true. The metadata message is written even when both are absent.
inline std::string splitApk(const std::string& path, const std::string& splitId, bool master, const ApkTargets& t = {}) {
    std::string metadata = (splitId.empty() ? "" : message(1, splitId)) + (master ? number(2, 1) : "");
    return message(1, apkTargeting(t)) + message(2, path) + message(3, metadata);
}
// Field 4 holds a message whose field 1 is the string "base"; this takes the place of the split
// metadata that splitApk writes in field 3.
inline std::string standaloneApk(const std::string& path, const ApkTargets& t = {}) {
    return message(1, apkTargeting(t)) + message(2, path) + message(4, message(1, "base"));
}
// These numbers are the delivery values that apkSet and assetPack write as varints.
enum Delivery { INSTALL_TIME = 1, ON_DEMAND = 2, FAST_FOLLOW = 3 };
// ModuleTargeting: a minimum SDK (0: none), required features {name, version}, device groups.
inline std::string moduleConditions(int minSdk, const std::vector<std::pair<std::string, int>>& features = {},
                                    const std::vector<std::string>& groups = {}) {
    // minSdk 0 leaves field 1 out entirely. For example, 21 writes message(1, sdks(21)).
    std::string bytes = minSdk ? message(1, sdks(minSdk)) : "";
    for (const auto& [name, version] : features)
        bytes += message(2, message(1, message(1, name) + (version ? number(2, version) : "")));
    if (!groups.empty()) bytes += message(5, deviceGroups(groups));
    return bytes;
}
// An ApkSet whose ModuleMetadata also has conditions and dependencies.
inline std::string apkSet(const std::string& module, int delivery, const std::vector<std::string>& apks,
                          const std::string& conditions = "", const std::vector<std::string>& dependencies = {}) {
    // Writes the module name, then the delivery, dependencies and conditions in the field order 1,
    // 6, 4, 5. The protobuf wire format accepts fields in any order.
    std::string metadata = message(1, module) + number(6, delivery);
    for (const auto& dependency : dependencies) metadata += message(4, dependency);
    if (!conditions.empty()) metadata += message(5, conditions);
    // Puts the module metadata in field 1 and repeats field 2 once for each APK description.
    std::string bytes = message(1, metadata);
    for (const auto& apk : apks) bytes += message(2, apk);
    return bytes;
}
// An asset pack's slice (AssetSliceMetadata, field 7) and the pack (AssetSliceSet).
inline std::string assetSlice(const std::string& path, const std::string& splitId, bool master,
                              const ApkTargets& t = {}) {
    // Unlike splitApk, this always writes the split id, even when it is empty.
    std::string metadata = message(1, splitId) + (master ? number(2, 1) : "");
    return message(1, apkTargeting(t)) + message(2, path) + message(7, metadata);
}
inline std::string assetPack(const std::string& name, int delivery, const std::vector<std::string>& slices) {
    // The pack metadata in field 1 holds the name in field 1 and the delivery in field 4. Each
    // slice follows in field 2.
    std::string bytes = message(1, message(1, name) + number(4, delivery));
    for (const auto& slice : slices) bytes += message(2, slice);
    return bytes;
}
// Writes the targeting even when it is empty, so every variant carries a field 1.
inline std::string variant(const std::string& targeting, const std::vector<std::string>& apkSets) {
    std::string bytes = message(1, targeting);
    for (const auto& set : apkSets) bytes += message(2, set);
    return bytes;
}
// defaultTier: default_targeting_value for DEVICE_TIER, "" for none.
inline std::string result(const std::vector<std::string>& variants, const std::vector<std::string>& assetPacks = {},
                          const std::string& defaultTier = "") {
    // The version record comes before the variants; fields may appear in any order, so placing it
    // first has no effect on how the data is read.
    std::string bytes = message(2, message(2, "1.18.1"));  // bundletool version, skipped
    for (const auto& v : variants) bytes += message(1, v);
    for (const auto& pack : assetPacks) bytes += message(3, pack);
    // Writes one default-value entry, holding 6 in field 1 and defaultTier in field 2, and only
    // when defaultTier is non-empty.
    if (!defaultTier.empty()) bytes += message(7, number(1, 6) + message(2, defaultTier));
    return bytes;
}

}  // namespace toc
