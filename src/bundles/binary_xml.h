// Android's compiled ("binary") XML, as an APK holds its AndroidManifest.xml:
// the string pool, the resource map and the start tags with their attributes.
// The bytes come from strangers: every offset, size and index is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

// A string reference that names no string.
constexpr uint32_t kNoString = 0xFFFFFFFF;

// The types of a typed value that a manifest uses; integers run from
// kIntFirst to kIntLast (decimal, hex, boolean, colours).
enum XmlValueType : uint8_t {
    kXmlNull = 0x00,
    kXmlReference = 0x01,
    kXmlString = 0x03,
    kXmlIntFirst = 0x10,
    kXmlIntDec = 0x10,
    kXmlIntHex = 0x11,
    kXmlBoolean = 0x12,
    kXmlIntLast = 0x1F,
};

struct XmlAttribute {
    uint32_t ns = kNoString;    // string ref of the namespace URI
    uint32_t name = kNoString;  // string ref of the name as stored (may be obfuscated)
    uint32_t resourceId = 0;    // from the resource map; 0 when the name has none
    uint32_t rawValue = kNoString;
    uint8_t type = kXmlNull;
    uint32_t data = 0;  // a string ref for kXmlString, a resource id for kXmlReference
};

struct XmlElement {
    uint32_t ns = kNoString;
    uint32_t name = kNoString;
    int depth = 0;  // 0 for a top-level element, 1 for its children, ...
    std::vector<XmlAttribute> attributes;
};

struct BinaryXml {
    std::vector<std::string> strings;  // the string pool, as UTF-8
    std::vector<XmlElement> elements;  // every start tag, in document order

    // "" for kNoString and for a ref past the pool's end.
    const std::string& string(uint32_t ref) const;
};

// The reader refuses larger input.
constexpr size_t kMaxBinaryXmlBytes = 8 << 20;

// Reads the whole document. On damage, the reason in plain words (a clause
// such as "a chunk runs past the end of the file"); nothing is read past the
// bytes given. A damaged string (no terminator, running past its pool) reads
// as "".
Failure readBinaryXml(std::string_view bytes, BinaryXml& xml);
