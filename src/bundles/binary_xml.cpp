/*
 * Parses compiled XML by walking the flat run of chunks inside one outer chunk. readChunk checks
 * each chunk's header against the bytes left, then readBinaryXml acts on the type: readStringPool
 * fills the strings, readStartElement appends an element with its attributes, and end tags lower a
 * depth counter. The resource map is kept as a view of its bytes until every chunk is read, so it
 * may come before or after the pool and elements. Each limit or bounds check ends the read with a
 * Failure in plain words instead of reading further.
 */
#include "binary_xml.h"

namespace {

enum ChunkType : uint16_t {
    kStringPoolType = 0x0001,
    kFirstNodeType = 0x0100,
    kStartElementType = 0x0102,
    kEndElementType = 0x0103,
    kLastNodeType = 0x017F,
    kResourceMapType = 0x0180,
};

// Bit of the string pool's flags word that marks its strings as stored in UTF-8 rather than
// UTF-16.
constexpr uint32_t kUtf8Flag = 0x100;
// Least header sizes: 8 for any chunk, 16 for a node, 28 for a string pool; the attribute
// extension and each attribute record take 20 bytes.
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kNodeHeaderSize = 16;
constexpr size_t kStringPoolHeaderSize = 28;
constexpr size_t kAttrExtSize = 20;
constexpr size_t kAttributeSize = 20;

// Far above any real manifest, low enough that hostile input stays cheap.
constexpr size_t kMaxChunks = 400000;
constexpr size_t kMaxElements = 100000;
constexpr size_t kMaxStrings = 1 << 18;
// Longest string accepted, in UTF-16 units; longer ones read as "". This keeps one string's
// decoding short.
constexpr size_t kMaxStringUnits = 0x7FFF;
constexpr size_t kMaxDecodedBytes = 16 << 20;

// Little-endian readers; callers must first check that the bytes read lie inside bytes. For
// example, 0x34 0x12 read by u16 gives 0x1234.
uint8_t u8(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }
uint16_t u16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(u8(bytes, at) | u8(bytes, at + 1) << 8);
}
uint32_t u32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(u16(bytes, at)) | static_cast<uint32_t>(u16(bytes, at + 2)) << 16;
}

struct Chunk {
    uint16_t type = 0;
    size_t headerSize = 0;
    std::string_view bytes;  // the whole chunk, header included
};

// The chunk at the start of rest, accepted only as the platform accepts one:
// header and size multiples of 4, the header inside the chunk, the chunk
// inside rest.
Failure readChunk(std::string_view rest, size_t minHeaderSize, Chunk& chunk) {
    if (rest.size() < kChunkHeaderSize) return "it is too short to be binary XML";
    chunk.type = u16(rest, 0);
    chunk.headerSize = u16(rest, 2);
    uint32_t size = u32(rest, 4);
    // headerSize is at least minHeaderSize, so at least 8, and size is at least headerSize, so
    // every accepted chunk is 8 bytes or more and the chunk loop always advances.
    if (chunk.headerSize < minHeaderSize || chunk.headerSize > size || chunk.headerSize % 4 || size % 4) {
        return "a chunk has a wrong size in its header";
    }
    if (size > rest.size()) return "a chunk runs past the end of the file";
    chunk.bytes = rest.substr(0, size);
    return std::nullopt;
}

// Unknown types need only the common 8-byte header, so they pass the check and are skipped whole.
size_t minHeaderSize(uint16_t type) {
    if (type == kStringPoolType) return kStringPoolHeaderSize;
    if (type >= kFirstNodeType && type <= kLastNodeType) return kNodeHeaderSize;
    return kChunkHeaderSize;
}

// One to four bytes by range; 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A u16 length, or two when the first has its high bit set. False when it
// runs past the strings.
bool utf16Length(std::string_view strings, size_t& at, size_t& length) {
    // Callers keep at no greater than strings.size(), so this subtraction cannot wrap.
    if (strings.size() - at < 2) return false;
    length = u16(strings, at);
    at += 2;
    if (!(length & 0x8000)) return true;
    if (strings.size() - at < 2) return false;
    // The 15 low bits of the first unit are the high half: 0x8001 then 0x0002 gives 0x10002, which
    // is 65538 units.
    length = (length & 0x7FFF) << 16 | u16(strings, at);
    at += 2;
    return true;
}

// The same with bytes: one, or two when the first has its high bit set.
bool utf8Length(std::string_view strings, size_t& at, size_t& length) {
    if (at >= strings.size()) return false;
    length = u8(strings, at++);
    if (!(length & 0x80)) return true;
    if (at >= strings.size()) return false;
    // 0x81 then 0x05 gives 0x105, which is 261.
    length = (length & 0x7F) << 8 | u8(strings, at++);
    return true;
}

// A string whose length, characters or terminator lie outside the strings
// reads as "".
std::string utf16String(std::string_view strings, size_t at) {
    size_t length = 0;
    if (at > strings.size() || !utf16Length(strings, at, length)) return "";
    // Dividing the bytes left by 2 avoids overflow in 2 * length; length + 1 leaves room for the
    // NUL unit that must follow the characters.
    if (length > kMaxStringUnits || (strings.size() - at) / 2 < length + 1 || u16(strings, at + 2 * length) != 0) {
        return "";
    }
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        uint32_t unit = u16(strings, at + 2 * i);
        // A high surrogate followed by a low one makes one code point: 0xD83D 0xDE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate becomes U+FFFD.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < length) {
            uint32_t low = u16(strings, at + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(text, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return text;
}

// The UTF-16 length that comes first is not trusted; the byte length is.
std::string utf8String(std::string_view strings, size_t at) {
    size_t units = 0, length = 0;
    // The first length is read only to step past it; the second, in bytes, bounds the text and
    // must be followed by a NUL.
    if (at > strings.size() || !utf8Length(strings, at, units) || !utf8Length(strings, at, length)) return "";
    if (strings.size() - at < length + 1 || strings[at + length] != '\0') return "";
    return std::string(strings.substr(at, length));
}

Failure readStringPool(const Chunk& chunk, std::vector<std::string>& strings) {
    std::string_view pool = chunk.bytes;
    // Header words, each counted from the chunk's start: string count at 8, style count at 12,
    // flags at 16, strings start at 20, styles start at 24.
    uint32_t count = u32(pool, 8), styleCount = u32(pool, 12), flags = u32(pool, 16);
    uint32_t stringsStart = u32(pool, 20), stylesStart = u32(pool, 24);
    if (count == 0) return std::nullopt;
    if (count > kMaxStrings) return "its string pool holds too many strings";
    // This is 64-bit so that a huge count cannot wrap. Because the offset table must end before
    // stringsStart, and stringsStart lies inside the pool, the offset reads below stay inside the
    // chunk.
    uint64_t offsetsEnd = chunk.headerSize + 4ull * count + 4ull * styleCount;
    if (offsetsEnd > stringsStart || stringsStart > pool.size()) return "its string pool is damaged";
    // The string area ends where the styles begin, but only when that point lies after the strings
    // and inside the chunk; otherwise it runs to the chunk's end.
    size_t stringsEnd = stylesStart > stringsStart && stylesStart < pool.size() ? stylesStart : pool.size();
    std::string_view area = pool.substr(stringsStart, stringsEnd - stringsStart);
    bool utf8 = flags & kUtf8Flag;
    size_t decoded = 0;
    strings.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets count from the start of the string area. One that lies outside it yields "" from
        // the decoder rather than a failure.
        size_t offset = u32(pool, chunk.headerSize + 4 * size_t{i});
        strings.push_back(utf8 ? utf8String(area, offset) : utf16String(area, offset));
        decoded += strings.back().size();
        // Many offsets may point at the same long string, so the total of decoded text is capped,
        // not just each string.
        if (decoded > kMaxDecodedBytes) return "its strings are too long";
    }
    return std::nullopt;
}

Failure readStartElement(const Chunk& chunk, int depth, XmlElement& element) {
    std::string_view node = chunk.bytes;
    size_t ext = chunk.headerSize;
    // readChunk keeps headerSize within the chunk, so this subtraction cannot wrap.
    if (node.size() - ext < kAttrExtSize) return "an element is cut short";
    element.ns = u32(node, ext);
    element.name = u32(node, ext + 4);
    element.depth = depth;
    // Extension fields: namespace at 0, name at 4, then the attribute start (counted from the
    // extension), the record size and the attribute count as u16 at 8, 10 and 12.
    size_t start = u16(node, ext + 8), step = u16(node, ext + 10), count = u16(node, ext + 12);
    if (count == 0) return std::nullopt;
    // This is 64-bit so that start + step * count cannot wrap. A step above 20 is allowed, and its
    // extra bytes are skipped.
    if (step < kAttributeSize || uint64_t{ext} + start + uint64_t{step} * count > node.size()) {
        return "an element's attributes run past its end";
    }
    element.attributes.resize(count);
    for (size_t k = 0; k < count; ++k) {
        size_t at = ext + start + k * step;
        XmlAttribute& attribute = element.attributes[k];
        attribute.ns = u32(node, at);
        attribute.name = u32(node, at + 4);
        attribute.rawValue = u32(node, at + 8);
        // Bytes 12 to 14 of a record (the typed value's size and a pad byte) are not read; the
        // type is the byte at 15 and the value's data the word at 16.
        attribute.type = u8(node, at + 15);
        attribute.data = u32(node, at + 16);
    }
    return std::nullopt;
}

}  // namespace

// The static empty string keeps the returned reference valid for any ref. kNoString is never below
// the size, since the pool holds at most kMaxStrings entries.
const std::string& BinaryXml::string(uint32_t ref) const {
    static const std::string none;
    return ref < strings.size() ? strings[ref] : none;
}

Failure readBinaryXml(std::string_view bytes, BinaryXml& xml) {
    xml = {};
    if (bytes.size() > kMaxBinaryXmlBytes) return "it is larger than 8 MiB";
    // The outer chunk's type is not checked: packers are known to change it,
    // and nothing below depends on it. Bytes after its end are ignored.
    Chunk document;
    if (auto problem = readChunk(bytes, kChunkHeaderSize, document)) return problem;
    // Only the outer chunk's payload is walked, so bytes after its declared size never reach the
    // loop.
    std::string_view rest = document.bytes.substr(document.headerSize);
    bool havePool = false, haveMap = false;
    std::string_view resourceMap;
    int depth = 0;
    // The loop stops once fewer than 8 bytes remain, so a short tail is ignored rather than
    // refused.
    for (size_t chunks = 0; rest.size() >= kChunkHeaderSize; ++chunks) {
        if (chunks == kMaxChunks) return "it has too many chunks";
        Chunk chunk;
        // The least header size is chosen by the type word, read before the chunk is checked;
        // reading it is in bounds because at least 8 bytes remain.
        if (auto problem = readChunk(rest, minHeaderSize(u16(rest, 0)), chunk)) return problem;
        rest.remove_prefix(chunk.bytes.size());
        // Of two string pools or resource maps, the first counts.
        if (chunk.type == kStringPoolType && !havePool) {
            havePool = true;
            if (auto problem = readStringPool(chunk, xml.strings)) return problem;
        } else if (chunk.type == kResourceMapType && !haveMap) {
            haveMap = true;
            resourceMap = chunk.bytes.substr(chunk.headerSize);
        } else if (chunk.type == kStartElementType) {
            if (xml.elements.size() == kMaxElements) return "it has too many elements";
            xml.elements.emplace_back();
            // The element takes the depth before the increment: the root is 0 and its children 1.
            // An end tag at depth 0 is ignored, so stray end tags cannot make depth negative.
            if (auto problem = readStartElement(chunk, depth++, xml.elements.back())) return problem;
        } else if (chunk.type == kEndElementType && depth > 0) {
            --depth;
        }
    }
    // Entry i of the map is the resource id of string i; later strings have none.
    size_t ids = resourceMap.size() / 4;
    for (XmlElement& element : xml.elements) {
        for (XmlAttribute& attribute : element.attributes) {
            if (attribute.name < ids) attribute.resourceId = u32(resourceMap, 4 * size_t{attribute.name});
        }
    }
    return std::nullopt;
}
