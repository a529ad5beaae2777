#include "toc_reader.h"

#include <cstdint>
#include <string_view>

namespace {

enum WireType { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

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
        if (problem_ || at_ == data_.size()) return false;
        uint64_t key = 0;
        if (!varint(key)) return false;
        field.number = key >> 3;
        field.wireType = static_cast<int>(key & 7);
        if (field.number == 0) return fail("a field has the number 0");
        switch (field.wireType) {
        case kVarint:
            return varint(field.varint);
        case kFixed64:
            return skip(8);
        case kFixed32:
            return skip(4);
        case kLengthDelimited: {
            uint64_t length = 0;
            if (!varint(length)) return false;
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
    bool varint(uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            if (at_ == data_.size()) return fail("it ends in the middle of a number");
            auto byte = static_cast<unsigned char>(data_[at_++]);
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

// Every reader below walks one message: fields it knows by number and wire
// type, every other field skipped. On damage it gives the reason.

Failure done(const Fields& fields) {
    if (fields.problem()) return fields.problem();
    return {};
}

bool isMessage(const Field& field, uint64_t number) {
    return field.number == number && field.wireType == kLengthDelimited;
}

bool isNumber(const Field& field, uint64_t number) {
    return field.number == number && field.wireType == kVarint;
}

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

// SdkVersion { min: Int32Value { value } }: a missing min or value is 0.
Failure readSdkVersion(std::string_view data, std::vector<int>& mins) {
    Fields fields(data);
    Field field;
    int min = 0;
    while (fields.next(field)) {
        if (!isMessage(field, 1)) continue;
        Fields wrapper(field.bytes);
        Field inner;
        while (wrapper.next(inner)) {
            if (isNumber(inner, 1)) min = static_cast<int32_t>(static_cast<uint32_t>(inner.varint));
        }
        if (Failure failure = done(wrapper)) return failure;
    }
    mins.push_back(min);
    return done(fields);
}

template <typename T, typename ReadItem>
Failure readDimension(std::string_view data, Dimension<T>& dimension, ReadItem readItem) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readItem(field.bytes, dimension.value);
        if (isMessage(field, 2)) failure = readItem(field.bytes, dimension.alternatives);
        if (failure) return failure;
    }
    return done(fields);
}

Failure readString(std::string_view data, std::vector<std::string>& strings) {
    strings.emplace_back(data);
    return {};
}

struct TargetingFields {
    uint64_t abi, language, density, sdk;  // 0: not in this message
};

Failure readTargeting(std::string_view data, const TargetingFields& numbers, Targeting& targeting) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, numbers.abi)) failure = readDimension(field.bytes, targeting.abi, readAbi);
        if (isMessage(field, numbers.language)) failure = readDimension(field.bytes, targeting.language, readString);
        if (isMessage(field, numbers.density))
            failure = readDimension(field.bytes, targeting.density, readScreenDensity);
        if (isMessage(field, numbers.sdk)) failure = readDimension(field.bytes, targeting.sdk, readSdkVersion);
        if (failure) return failure;
    }
    return done(fields);
}

// VariantTargeting: sdk 1, abi 2, density 3; sdk_runtime 6 { requires_sdk_runtime 1 }.
Failure readVariantTargeting(std::string_view data, TocVariant& variant) {
    if (Failure failure = readTargeting(data, {2, 0, 3, 1}, variant.targeting)) return failure;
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

// SplitApkMetadata: split_id 1, is_master_split 2.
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
// sdk 5), path 2, split metadata 3, standalone metadata 4, other kinds 5 to 9.
Failure readApk(std::string_view data, TocApk& apk) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readTargeting(field.bytes, {1, 3, 4, 5}, apk.targeting);
        if (isMessage(field, 2)) apk.path = std::string(field.bytes);
        if (isMessage(field, 3)) {
            apk.kind = TocApkKind::Split;
            failure = readSplitMetadata(field.bytes, apk);
        }
        if (isMessage(field, 4)) apk.kind = TocApkKind::Standalone;
        if (field.wireType == kLengthDelimited && field.number >= 5 && field.number <= 9) apk.kind = TocApkKind::Other;
        if (failure) return failure;
    }
    return done(fields);
}

// ModuleMetadata: name 1, on_demand_deprecated 2, delivery_type 6.
Failure readModuleMetadata(std::string_view data, TocModule& module) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        if (isMessage(field, 1)) module.name = std::string(field.bytes);
        if (isNumber(field, 2)) module.onDemandDeprecated = field.varint != 0;
        if (isNumber(field, 6)) module.deliveryType = static_cast<int>(field.varint & 0x7fffffff);
    }
    return done(fields);
}

// ApkSet: module_metadata 1, apk_description 2 (repeated).
Failure readModule(std::string_view data, TocModule& module) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readModuleMetadata(field.bytes, module);
        if (isMessage(field, 2)) {
            module.apks.emplace_back();
            failure = readApk(field.bytes, module.apks.back());
        }
        if (failure) return failure;
    }
    return done(fields);
}

// Variant: targeting 1, apk_set 2 (repeated).
Failure readVariant(std::string_view data, TocVariant& variant) {
    Fields fields(data);
    Field field;
    while (fields.next(field)) {
        Failure failure;
        if (isMessage(field, 1)) failure = readVariantTargeting(field.bytes, variant);
        if (isMessage(field, 2)) {
            variant.modules.emplace_back();
            failure = readModule(field.bytes, variant.modules.back());
        }
        if (failure) return failure;
    }
    return done(fields);
}

}  // namespace

// BuildApksResult: variant 1 (repeated).
Result<Toc> readToc(const std::string& bytes) {
    Result<Toc> toc;
    Fields fields(bytes);
    Field field;
    while (fields.next(field)) {
        if (!isMessage(field, 1)) continue;
        toc.value.variants.emplace_back();
        if (Failure failure = readVariant(field.bytes, toc.value.variants.back())) return {{}, failure};
    }
    if (Failure failure = done(fields)) return {{}, failure};
    return toc;
}
