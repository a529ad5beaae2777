#include "known_hosts.h"

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace {

// Protocol buffers' wire format, as far as these two messages need it: each
// field a key (number and wire type), then its value. Fields of other
// numbers are passed over, as every protobuf reader does.
class WireReader {
public:
    explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

    bool atEnd() const { return at_ == bytes_.size(); }

    std::optional<uint64_t> varint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
            auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
        return std::nullopt;
    }

    std::optional<std::string_view> take(uint64_t size) {
        if (size > bytes_.size() - at_) return std::nullopt;
        std::string_view part = bytes_.substr(at_, size);
        at_ += size;
        return part;
    }

    // A field's number, and its bytes when it is length-delimited (wire
    // type 2); nothing after a fault.
    struct Field {
        uint64_t number = 0;
        std::optional<std::string_view> bytes;
    };
    std::optional<Field> field() {
        std::optional<uint64_t> key = varint();
        if (!key) return std::nullopt;
        Field field{*key >> 3, std::nullopt};
        switch (*key & 7) {
            case 0: if (!varint()) return std::nullopt; break;
            case 1: if (!take(8)) return std::nullopt; break;
            case 2: {
                std::optional<uint64_t> size = varint();
                if (!size || !(field.bytes = take(*size))) return std::nullopt;
                break;
            }
            case 5: if (!take(4)) return std::nullopt; break;
            default: return std::nullopt;  // groups, long gone, and no wire type at all
        }
        return field;
    }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

// HostInfo's guid (the last one given, as protobuf reads it); empty when it
// has none. False when the message is malformed.
bool readGuid(std::string_view message, std::string& guid) {
    WireReader reader(message);
    while (!reader.atEnd()) {
        std::optional<WireReader::Field> field = reader.field();
        if (!field) return false;
        if (field->number == 1 && field->bytes) guid = *field->bytes;
        else if (field->number == 1) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> parseKnownHosts(std::string_view bytes) {
    std::vector<std::string> guids;
    WireReader reader(bytes);
    while (!reader.atEnd()) {
        std::optional<WireReader::Field> field = reader.field();
        if (!field || (field->number == 1 && !field->bytes)) return {};
        if (field->number != 1) continue;
        std::string guid;
        if (!readGuid(*field->bytes, guid)) return {};
        if (!guid.empty()) guids.push_back(guid);
    }
    return guids;
}

std::vector<std::string> knownHosts() {
    std::string home = platform::homeFolder();
    if (home.empty()) return {};
    std::string path = platform::pathIn(platform::pathIn(home, ".android"), "adb_known_hosts.pb");
    Result<std::string> file = platform::readFile(path, kLongestKnownHosts + 1);
    if (file.failure || file.value.size() > kLongestKnownHosts) return {};
    return parseKnownHosts(file.value);
}
