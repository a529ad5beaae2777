// Builds Android binary XML for tests, shaped as aapt2 writes a manifest: the
// string pool (UTF-8 or UTF-16) with the attribute names that carry resource
// ids first, the resource map, the android namespace, then the elements.
// tests/blackbox/axml.py writes the same shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace axml {

constexpr uint32_t kNone = 0xFFFFFFFF;
inline const std::string kAndroid = "http://schemas.android.com/apk/res/android";

enum Type : uint8_t { kReference = 0x01, kString = 0x03, kIntDec = 0x10, kIntHex = 0x11, kBoolean = 0x12 };

// Resource ids of android: attributes.
enum Id : uint32_t {
    kName = 0x01010003,
    kMinSdkVersion = 0x0101020C,
    kVersionCode = 0x0101021B,
    kVersionName = 0x0101021C,
    kTargetSdkVersion = 0x01010270,
    kTestOnly = 0x01010272,
    kIsFeatureSplit = 0x0101055B,
    kVersionCodeMajor = 0x01010576,
};

struct Attribute {
    std::string ns;  // "" for none
    std::string name;
    uint32_t id = 0;  // 0: the name has no resource id
    uint8_t type = kString;
    uint32_t data = 0;
    std::optional<std::string> text;  // a string value: rawValue and data name it
};

// android:NAME by its id; name may be obfuscated ("", "a") when id is right.
inline Attribute number(const std::string& name, uint32_t id, uint32_t value, uint8_t type = kIntDec) {
    return {kAndroid, name, id, type, value, std::nullopt};
}
inline Attribute text(const std::string& name, uint32_t id, const std::string& value) {
    return {kAndroid, name, id, kString, 0, value};
}
inline Attribute reference(const std::string& name, uint32_t id, uint32_t resource) {
    return {kAndroid, name, id, kReference, resource, std::nullopt};
}
// package, split: no namespace, no id.
inline Attribute plain(const std::string& name, const std::string& value) { return {"", name, 0, kString, 0, value}; }

inline void put16(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}
inline void put32(std::string& bytes, uint32_t value) {
    put16(bytes, static_cast<uint16_t>(value & 0xFFFF));
    put16(bytes, static_cast<uint16_t>(value >> 16));
}
inline void set32(std::string& bytes, size_t at, uint32_t value) {
    std::string four;
    put32(four, value);
    bytes.replace(at, 4, four);
}
inline uint32_t get32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// A chunk: type, header size, the rest of the header, then the body.
inline std::string chunk(uint16_t type, uint16_t headerSize, const std::string& headerRest, const std::string& body) {
    std::string bytes;
    put16(bytes, type);
    put16(bytes, headerSize);
    put32(bytes, static_cast<uint32_t>(8 + headerRest.size() + body.size()));
    return bytes + headerRest + body;
}

// UTF-8 (well-formed, from the test's own literals) to UTF-16 units.
inline std::vector<uint16_t> utf16(const std::string& text) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<uint8_t>(text[i]);
        size_t extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        uint32_t code = extra == 0 ? byte : byte & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) code = code << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        i += extra + 1;
        if (code >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    return units;
}

inline std::string poolString(const std::string& text, bool utf8) {
    std::string bytes;
    std::vector<uint16_t> units = utf16(text);
    if (utf8) {
        for (size_t length : {units.size(), text.size()}) {
            if (length > 0x7F) bytes += static_cast<char>(0x80 | length >> 8);
            bytes += static_cast<char>(length & 0xFF);
        }
        return bytes + text + '\0';
    }
    if (units.size() > 0x7FFF) put16(bytes, static_cast<uint16_t>(0x8000 | units.size() >> 16));
    put16(bytes, static_cast<uint16_t>(units.size() & 0xFFFF));
    for (uint16_t unit : units) put16(bytes, unit);
    put16(bytes, 0);
    return bytes;
}

inline std::string stringPool(const std::vector<std::string>& strings, bool utf8) {
    std::string offsets, data;
    for (const std::string& text : strings) {
        put32(offsets, static_cast<uint32_t>(data.size()));
        data += poolString(text, utf8);
    }
    while (data.size() % 4) data += '\0';
    std::string header;
    put32(header, static_cast<uint32_t>(strings.size()));
    put32(header, 0);  // styles
    put32(header, utf8 ? 0x100 : 0);
    put32(header, static_cast<uint32_t>(28 + offsets.size()));
    put32(header, 0);
    return chunk(0x0001, 28, header, offsets + data);
}

// The header of a node after its size: line number and comment.
inline std::string nodeHeader() {
    std::string bytes;
    put32(bytes, 1);
    put32(bytes, kNone);
    return bytes;
}

class Document {
public:
    explicit Document(bool utf8 = true) : utf8_(utf8) {}

    Document& start(const std::string& name, std::vector<Attribute> attributes = {}) {
        nodes_.push_back({Node::kStart, name, std::move(attributes), ""});
        open_.push_back(name);
        return *this;
    }
    Document& end() {
        nodes_.push_back({Node::kEnd, open_.back(), {}, ""});
        open_.pop_back();
        return *this;
    }
    // Bytes of the test's own, placed among the nodes as they come.
    Document& raw(std::string bytes) {
        nodes_.push_back({Node::kRaw, "", {}, std::move(bytes)});
        return *this;
    }

    // The string index of a text (after bytes() has laid out the pool).
    uint32_t ref(const std::string& text) const { return indexOf(text); }

    std::string bytes() {
        layOutPool();
        std::string body = stringPool(strings_, utf8_);
        std::string map;
        for (uint32_t id : ids_) put32(map, id);
        body += chunk(0x0180, 8, "", map);
        std::string namespaceRefs;
        put32(namespaceRefs, indexOf("android"));
        put32(namespaceRefs, indexOf(kAndroid));
        body += chunk(0x0100, 16, nodeHeader(), namespaceRefs);
        for (const Node& node : nodes_) body += nodeBytes(node);
        body += chunk(0x0101, 16, nodeHeader(), namespaceRefs);
        return chunk(0x0003, 8, "", body);
    }

private:
    struct Node {
        enum Kind { kStart, kEnd, kRaw } kind;
        std::string name;
        std::vector<Attribute> attributes;
        std::string raw;
    };

    uint32_t indexOf(const std::string& text) const {
        for (size_t i = ids_.size(); i < strings_.size(); ++i) {
            if (strings_[i] == text) return static_cast<uint32_t>(i);
        }
        return kNone;
    }
    void add(const std::string& text) {
        if (indexOf(text) == kNone) strings_.push_back(text);
    }

    // Names with ids first, one entry per name and id, so that string i has
    // the id in map entry i; then every other string once.
    void layOutPool() {
        strings_.clear();
        ids_.clear();
        for (const Node& node : nodes_) {
            for (const Attribute& a : node.attributes) {
                bool known = false;
                for (size_t i = 0; i < ids_.size(); ++i) known |= ids_[i] == a.id && strings_[i] == a.name;
                if (a.id != 0 && !known) {
                    strings_.push_back(a.name);
                    ids_.push_back(a.id);
                }
            }
        }
        add("android");
        add(kAndroid);
        for (const Node& node : nodes_) {
            add(node.name);
            for (const Attribute& a : node.attributes) {
                if (a.id == 0) add(a.name);
                if (!a.ns.empty()) add(a.ns);
                if (a.text) add(*a.text);
            }
        }
    }

    uint32_t nameRef(const Attribute& a) const {
        if (a.id == 0) return indexOf(a.name);
        for (size_t i = 0; i < ids_.size(); ++i) {
            if (ids_[i] == a.id && strings_[i] == a.name) return static_cast<uint32_t>(i);
        }
        return kNone;
    }

    std::string nodeBytes(const Node& node) const {
        if (node.kind == Node::kRaw) return node.raw;
        std::string ext;
        put32(ext, kNone);
        put32(ext, indexOf(node.name));
        if (node.kind == Node::kEnd) return chunk(0x0103, 16, nodeHeader(), ext);
        put16(ext, 20);
        put16(ext, 20);
        put16(ext, static_cast<uint16_t>(node.attributes.size()));
        put16(ext, 0);
        put16(ext, 0);
        put16(ext, 0);
        for (const Attribute& a : node.attributes) {
            put32(ext, a.ns.empty() ? kNone : indexOf(a.ns));
            put32(ext, nameRef(a));
            put32(ext, a.text ? indexOf(*a.text) : kNone);
            put16(ext, 8);
            ext += '\0';
            ext += static_cast<char>(a.type);
            put32(ext, a.text ? indexOf(*a.text) : a.data);
        }
        return chunk(0x0102, 16, nodeHeader(), ext);
    }

    bool utf8_;
    std::vector<Node> nodes_;
    std::vector<std::string> open_;
    std::vector<std::string> strings_;
    std::vector<uint32_t> ids_;
};

// A manifest as most APKs have it.
struct Facts {
    std::string package = "com.example.app";
    uint32_t versionCode = 42;
    std::string versionName = "1.2.3";
    uint32_t minSdk = 21;
    uint32_t targetSdk = 34;
};

inline Document manifest(const Facts& facts = {}, bool utf8 = true) {
    Document document(utf8);
    document
        .start("manifest", {number("versionCode", kVersionCode, facts.versionCode),
                            text("versionName", kVersionName, facts.versionName), plain("package", facts.package)})
        .start("uses-sdk", {number("minSdkVersion", kMinSdkVersion, facts.minSdk),
                            number("targetSdkVersion", kTargetSdkVersion, facts.targetSdk)})
        .end()
        .start("application", {text("name", kName, ".App")})
        .start("activity", {text("name", kName, ".Main")})
        .end()
        .end()
        .end();
    return document;
}

}  // namespace axml
