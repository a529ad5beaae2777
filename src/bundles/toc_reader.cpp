/*
 * Decodes a toc.pb by hand from protobuf wire format. Fields walks the fields of one message, and
 * a reader for each message type takes the fields it knows by number and wire type into Toc,
 * TocVariant, TocModule and TocApk, passing nested messages on as byte views. One Budget is
 * charged for each variant, module, APK and targeting value across the whole read, so oversized
 * counts stop it with a reason. The first Failure any reader returns ends every enclosing loop,
 * and readToc returns that reason with an empty Toc. Views into the caller's bytes are copied into
 * std::string before they are kept.
 */
#include "toc_reader.h"

#include <cstdint>
#include <string_view>

namespace {

// Only the wire types toc.pb uses are named here; next() refuses any other type, groups included.
enum WireType { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// varint is set only for varint fields and bytes only for length-delimited ones. bytes views the
// message being walked, so it lasts only as long as those bytes do.
struct Field {
    uint64_t number = 0;
    int wireType = 0;
    uint64_t varint = 0;
    std::string_view bytes;
};

// Walks the fields of one message. next() is false at the end and when the
// message is damaged; problem() tells which.
class Fields {
public:
    explicit Fields(std::string_view data) : data_(data) {}

    bool next(Field& field) {
        // Once a problem is set, next() keeps returning false, so a loop that has stopped can
        // still tell damage from the end through problem().
        if (problem_ || at_ == data_.size()) return false;
        uint64_t key = 0;
        if (!varint(key)) return false;
        // The key packs the field number above three bits of wire type. Example: key 0x12 is field
        // 2 with wire type 2.
        field.number = key >> 3;
        field.wireType = static_cast<int>(key & 7);
        if (field.number == 0) return fail("a field has the number 0");
        switch (field.wireType) {
        case kVarint:
            return varint(field.varint);
        // Fixed-width fields carry no value that any reader uses, so they are only stepped over,
        // with their length checked.
        case kFixed64:
            return skip(8);
        case kFixed32:
            return skip(4);
        case kLengthDelimited: {
            uint64_t length = 0;
            if (!varint(length)) return false;
            // Compared with the bytes left rather than with at_ + length, so a huge length cannot
            // wrap around and pass the check.
            if (length > data_.size() - at_) return fail("a field runs past the end");
            field.bytes = data_.substr(at_, static_cast<size_t>(length));
            at_ += static_cast<size_t>(length);
            return true;
        }
        default:
            return fail("a field has a wire type that toc.pb does not use");
        }
    }

    const char* problem() const { return problem_; }

private:
    // Seven bits per byte, the low group first, with the high bit saying that another byte
    // follows. Example: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
    bool varint(uint64_t& value) {
        value = 0;
        // Shifts 0 to 63 allow ten bytes, the most a 64-bit value needs; an eleventh byte ends in
        // failure.
        for (int shift = 0; shift < 70; shift += 7) {
            if (at_ == data_.size()) return fail("it ends in the middle of a number");
            auto byte = static_cast<unsigned char>(data_[at_++]);
            // At shift 63 only the lowest bit of the byte still fits, and the higher bits fall off
            // the unsigned shift.
            if (shift < 64) value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return true;
        }
        return fail("a number is longer than ten bytes");
    }

    bool skip(size_t count) {
        if (count > data_.size() - at_) return fail("a field runs past the end");
        at_ += count;
        return true;
    }

    bool fail(const char* problem) {
        problem_ = problem;
        return false;
    }

    std::string_view data_;
    size_t at_ = 0;
    const char* problem_ = nullptr;
};

// What a toc.pb of a few KiB could otherwise build by the gigabyte: counts
// that no real set reaches, past which the set is refused.
constexpr size_t kMostVariants = 4096;
constexpr size_t kMostModules = 4096;  // feature modules and asset packs, counted in every variant
constexpr size_t kMostApks = 32768;
constexpr size_t kMostValues = 1 << 20;  // targeting values, dependencies, features and device groups

// One Budget goes through a whole readToc call, so each count is taken over the entire set, not
// over one message.
struct Budget {
    size_t variants = 0, modules = 0, apks = 0, values = 0;
};

// One more item of a kind; the reason when there are too many.
Failure spend(size_t& count, size_t most, const char* items) {
    // The count is raised before the check, so with most at 4096 the 4097th item fails.
    if (++count <= most) return {};
    return std::string("it lists more ") + items + " than any real set (over " + std::to_string(most) + ")";
}

// Every reader below walks one message: fields it knows by number and wire
// type, every other field skipped. On damage, or past the budget, it gives
// the reason.

Failure done(const Fields& fields) {
    // A reader's loop ends either at the end of its message or on damage; problem() tells the two
    // apart.
    if (fields.problem()) return fields.problem();
    return {};
}

// A known number that arrives with the wrong wire type is not matched, so it is skipped like an
// unknown field.
bool isMessage(const Field& field, uint64_t number) {
    return field.number == number && field.wireType == kLengthDelimited;
}

bool isNumber(const Field& field, uint64_t number) {
    return field.number == number && field.wireType == kVarint;
}

// Abi { alias 1 }: the last alias wins, and one that maps to "" adds nothing to the list.
Failure readAbi(std::string_view data, std::vector<std::string>& abis) {
    Fields fields(data);
    Field field;
    std::string abi;
    while (fields.next(field)) {
        if (isNumber(field, 1)) abi = abiFromAlias(field.varint);
    }
    if (!abi.empty()) abis.push_back(abi);
    return done(fields);
}

// ScreenDensity holds an alias in 1 or a dpi in 2. Whichever comes last sets dpi, and 0 or less
// (unspecified, unknown or negative) adds nothing.
Failure readScreenDensity(std::string_view data, std::vector<int>& dpis) {
    Fields fields(data);
    Field field;
    int dpi = 0;
    while (fields.next(field)) {
        if (isNumber(field, 1)) dpi = dpiFromAlias(field.varint);
        if (isNumber(field, 2)) dpi = static_cast<int32_t>(static_cast<uint32_t>(field.varint));
    }
    if (dpi > 0) dpis.push_back(dpi);
    return done(fields);
}

// An int32 travels as the varint of its sign-extended value, so its low 32 bits give it back.
// Example: -1 arrives as ten bytes of all ones and becomes -1 again.
int int32Of(uint64_t varint) { return static_cast<int32_t>(static_cast<uint32_t>(varint)); }

// google.protobuf.Int32Value { value }: a missing value is 0.
Failure readInt32Value(std::string_view data, int& value) {
    Fields fields(data);
    Field field;
    value = 0;
    while (fields.next(field)) {
        if (isNumber(field, 1)) value = int32Of(field.varint);
    }
    return done(fields);
}

Failure readInt32Values(std::string_view data, std::vector<int>& values) {
    // The 0 is appended before reading, so a message with no value still counts as tier 0.
    values.emplace_back();
    return readInt32Value(data, values.back());
}

// SdkVersion { min: Int32Value }: a missing min is 0.
Failure readSdkVersion(std::string_view data, std::vector<int>& mins) {
    Fields fields(data);
    Field field;
    int min = 0;
    while (fields.next(field)) {
        // Only the last min field counts, and a nested failure stops the read at once.
        if (!isMessage(field, 1)) continue;
        if (Failure failure = readInt32Value(field.bytes, min)) return failure;
    }
    // Pushed even when no min was given, as 0, unlike ABIs and densities, which drop their
    // unspecified values.
    mins.push_back(min);
    return done(fields);
}

// TextureCompressionFormat { alias }: UNSPECIFIED is left out.
Failure readTextureFormat(std::string_view data, std::vector<int>& formats) {
    Fields fields(data);
    Field field;
    int format = 0;
    while (fields.next(field)) {
        // Masked to 31 bits so that any varint gives a non-negative int; 0, the unspecified value,
        // is dropped below.
        if (isNumber(field, 1)) format = static_cast<int>(field.varint & 0x7fffffff);
    }
    if (format != 0) formats.push_back(format);
    return done(fields);
}

Failure spendValue(Budget& budget) { return spend(budget.values, kMostValues, "targeting values"); }

// Each message in the value field or the alternatives field is charged one targeting value and
// then handed to readItem, which appends to the matching list. Other fields are skipped.
template <typename T, typename ReadItem>
Failure readDimension(std::string_view data, Dimension<T>& dimension, ReadItem readItem, Budget& budget,
                      uint64_t valueField = 1, uint64_t alternativesField = 2) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        bool value = isMessage(field, valueField);
        if (!value && !isMessage(field, alternativesField)) continue;
        if (Failure failure = spendValue(budget)) return failure;
        if (Failure failure = readItem(field.bytes, value ? dimension.value : dimension.alternatives))
            return failure;
    }
    return done(fields);
}

// The field's bytes are the string itself, since strings and messages share the length-delimited
// wire type.
Failure readString(std::string_view data, std::vector<std::string>& strings) {
    strings.emplace_back(data);
    return {};
}

// DeviceGroupTargeting { value: string (repeated) }
Failure readDeviceGroups(std::string_view data, std::vector<std::string>& groups, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        if (!isMessage(field, 1)) continue;
        if (Failure failure = spendValue(budget)) return failure;
        groups.emplace_back(field.bytes);
    }
    return done(fields);
}

// Field numbers; 0: not in this message.
struct TargetingFields {
    // A number of 0 matches no field, because next() refuses field 0 before any reader sees it.
    uint64_t abi, language, density, sdk, textureFormat, deviceTier, countrySet, deviceGroups;
};

// Every field is tried against all eight numbers. The readers append, so a dimension repeated
// within one message adds up instead of replacing the earlier one.
Failure readTargeting(std::string_view data, const TargetingFields& numbers, Targeting& targeting, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, numbers.abi)) failure = readDimension(field.bytes, targeting.abi, readAbi, budget);
        if (isMessage(field, numbers.language))
            failure = readDimension(field.bytes, targeting.language, readString, budget);
        if (isMessage(field, numbers.density))
            failure = readDimension(field.bytes, targeting.density, readScreenDensity, budget);
        if (isMessage(field, numbers.sdk)) failure = readDimension(field.bytes, targeting.sdk, readSdkVersion, budget);
        if (isMessage(field, numbers.textureFormat))
            failure = readDimension(field.bytes, targeting.textureFormat, readTextureFormat, budget);
        // DeviceTierTargeting keeps its value in field 3 and its alternatives in 4.
        if (isMessage(field, numbers.deviceTier))
            failure = readDimension(field.bytes, targeting.deviceTier, readInt32Values, budget, 3, 4);
        if (isMessage(field, numbers.countrySet))
            failure = readDimension(field.bytes, targeting.countrySet, readString, budget);
        if (isMessage(field, numbers.deviceGroups))
            failure = readDeviceGroups(field.bytes, targeting.deviceGroups, budget);
        if (failure) return failure;
    }
    return done(fields);
}

// VariantTargeting: sdk 1, abi 2, density 3, texture format 5; sdk_runtime 6 { requires_sdk_runtime 1 }.
Failure readVariantTargeting(std::string_view data, TocVariant& variant, Budget& budget) {
    // The same bytes are walked twice: first for the dimensions, given in TargetingFields order
    // (abi, language, density, sdk, texture format, tier, country set, device groups), then for
    // field 6.
    if (Failure failure = readTargeting(data, {2, 0, 3, 1, 5, 0, 0, 0}, variant.targeting, budget)) return failure;
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        if (!isMessage(field, 6)) continue;
        Fields runtime(field.bytes);
        Field inner;
        while (runtime.next(inner)) {
            if (isNumber(inner, 1)) variant.requiresSdkRuntime = inner.varint != 0;
        }
        if (Failure failure = done(runtime)) return failure;
    }
    return done(fields);
}

// SplitApkMetadata and AssetSliceMetadata: split_id 1, is_master_split 2.
Failure readSplitMetadata(std::string_view data, TocApk& apk) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        if (isMessage(field, 1)) apk.splitId = std::string(field.bytes);
        if (isNumber(field, 2)) apk.isMasterSplit = field.varint != 0;
    }
    return done(fields);
}

// ApkDescription: targeting 1 (ApkTargeting: abi 1, language 3, density 4,
// sdk 5, texture format 6, device tier 9, country set 10, device groups 11),
// path 2, split metadata 3, standalone metadata 4, asset slice metadata 7,
// other kinds 5, 6, 8, 9.
Failure readApk(std::string_view data, TocApk& apk, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1))
            failure = readTargeting(field.bytes, {1, 3, 4, 5, 6, 9, 10, 11}, apk.targeting, budget);
        if (isMessage(field, 2)) apk.path = std::string(field.bytes);
        // The kind follows whichever metadata field comes last. Only split and asset slice
        // metadata are read; standalone metadata only sets the kind.
        if (isMessage(field, 3) || isMessage(field, 7)) {
            apk.kind = field.number == 3 ? TocApkKind::Split : TocApkKind::AssetSlice;
            failure = readSplitMetadata(field.bytes, apk);
        }
        if (isMessage(field, 4)) apk.kind = TocApkKind::Standalone;
        // Fields 5, 6, 8 and 9 mark kinds that choosing does not install; 7 is excluded because it
        // is the asset slice.
        if (field.wireType == kLengthDelimited && field.number >= 5 && field.number <= 9 && field.number != 7)
            apk.kind = TocApkKind::Other;
        if (failure) return failure;
    }
    return done(fields);
}

// DeviceFeatureTargeting { required_feature 1 { feature_name 1, feature_version 2 } }
Failure readRequiredFeature(std::string_view data, std::vector<RequiredFeature>& features, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        if (!isMessage(field, 1)) continue;
        // Each required feature is charged one value before it is read.
        if (Failure failure = spendValue(budget)) return failure;
        RequiredFeature feature;
        Fields inner(field.bytes);
        Field part;
        while (inner.next(part)) {
            if (isMessage(part, 1)) feature.name = std::string(part.bytes);
            if (isNumber(part, 2)) feature.version = int32Of(part.varint);
        }
        if (Failure failure = done(inner)) return failure;
        features.push_back(feature);
    }
    return done(fields);
}

// ModuleTargeting: sdk 1, device features 2 (repeated), device groups 5.
Failure readModuleConditions(std::string_view data, ModuleConditions& conditions, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readDimension(field.bytes, conditions.sdk, readSdkVersion, budget);
        if (isMessage(field, 2)) failure = readRequiredFeature(field.bytes, conditions.features, budget);
        if (isMessage(field, 5)) failure = readDeviceGroups(field.bytes, conditions.deviceGroups, budget);
        if (failure) return failure;
    }
    return done(fields);
}

// ModuleMetadata: name 1, on_demand_deprecated 2, dependencies 4, targeting 5, delivery_type 6.
Failure readModuleMetadata(std::string_view data, TocModule& module, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) module.name = std::string(field.bytes);
        if (isNumber(field, 2)) module.onDemandDeprecated = field.varint != 0;
        if (isMessage(field, 4)) {
            // The dependency is appended before the failure is checked, but the read stops anyway
            // once the budget runs out.
            failure = spendValue(budget);
            module.dependencies.emplace_back(field.bytes);
        }
        if (isMessage(field, 5)) failure = readModuleConditions(field.bytes, module.conditions, budget);
        if (isNumber(field, 6)) module.deliveryType = static_cast<int>(field.varint & 0x7fffffff);
        if (failure) return failure;
    }
    return done(fields);
}

// AssetModuleMetadata: name 1, on_demand_deprecated 2, delivery_type 4.
Failure readAssetPackMetadata(std::string_view data, TocModule& pack, Budget&) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        if (isMessage(field, 1)) pack.name = std::string(field.bytes);
        if (isNumber(field, 2)) pack.onDemandDeprecated = field.varint != 0;
        if (isNumber(field, 4)) pack.deliveryType = static_cast<int>(field.varint & 0x7fffffff);
    }
    return done(fields);
}

// ApkSet and AssetSliceSet: the metadata 1, apk_description 2 (repeated).
template <typename ReadMetadata>
Failure readModule(std::string_view data, TocModule& module, ReadMetadata readMetadata, Budget& budget) {
    // Every module or asset pack is charged once before its fields are read, and each APK is
    // charged before it is added.
    if (Failure failure = spend(budget.modules, kMostModules, "modules and asset packs")) return failure;
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readMetadata(field.bytes, module, budget);
        if (isMessage(field, 2)) {
            if (Failure tooMany = spend(budget.apks, kMostApks, "APKs")) return tooMany;
            module.apks.emplace_back();
            failure = readApk(field.bytes, module.apks.back(), budget);
        }
        if (failure) return failure;
    }
    return done(fields);
}

// Variant: targeting 1, apk_set 2 (repeated).
Failure readVariant(std::string_view data, TocVariant& variant, Budget& budget) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readVariantTargeting(field.bytes, variant, budget);
        if (isMessage(field, 2)) {
            variant.modules.emplace_back();
            failure = readModule(field.bytes, variant.modules.back(), readModuleMetadata, budget);
        }
        if (failure) return failure;
    }
    return done(fields);
}

constexpr uint64_t kDeviceTierDimension = 6;  // SplitDimension.Value.DEVICE_TIER

// DefaultTargetingValue: dimension 1, default_value 2 (a number, as text).
Failure readDefaultTargeting(std::string_view data, Toc& toc) {
    Fields fields(data);
    Field field;
    uint64_t dimension = 0;
    std::string_view value;
    while (fields.next(field)) {
        if (isNumber(field, 1)) dimension = field.varint;
        if (isMessage(field, 2)) value = field.bytes;
    }
    // Only the device tier default is kept, and only as 1 to 6 digits: std::stoi would throw on
    // empty text and could overflow on longer text. The last such value in the set wins.
    if (dimension == kDeviceTierDimension && !value.empty() && value.size() < 7 &&
        value.find_first_not_of("0123456789") == std::string_view::npos) {
        toc.defaultDeviceTier = std::stoi(std::string(value));
    }
    return done(fields);
}

}  // namespace

// BuildApksResult: variant 1 (repeated), asset_slice_set 3 (repeated),
// default_targeting_value 7 (repeated).
Result<Toc> readToc(const std::string& bytes) {
    // toc.value fills as the fields arrive. On any failure the partial Toc is dropped, and an
    // empty one is returned with the reason.
    Result<Toc> toc;
    Budget budget;
    Fields fields(bytes);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) {
            // Variants are charged here because readVariant does not charge them; asset packs are
            // charged as modules in readModule.
            if (Failure tooMany = spend(budget.variants, kMostVariants, "variants")) return {{}, tooMany};
            toc.value.variants.emplace_back();
            failure = readVariant(field.bytes, toc.value.variants.back(), budget);
        }
        if (isMessage(field, 3)) {
            toc.value.assetPacks.emplace_back();
            failure = readModule(field.bytes, toc.value.assetPacks.back(), readAssetPackMetadata, budget);
        }
        if (isMessage(field, 7)) failure = readDefaultTargeting(field.bytes, toc.value);
        if (failure) return {{}, failure};
    }
    // An outer message that stopped on damage is refused too, even when every nested reader
    // succeeded.
    if (Failure failure = done(fields)) return {{}, failure};
    return toc;
}
