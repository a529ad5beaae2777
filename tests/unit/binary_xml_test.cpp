#include <gtest/gtest.h>

#include "axml_writer.h"
#include "bundles/binary_xml.h"

namespace {

using namespace axml;

// Non-ASCII names and values, an emoji (a surrogate pair in UTF-16), a long
// string (two-byte lengths), attributes with and without ids, nesting.
const std::string kLong(300, 'x');

Document sample(bool utf8) {
    Document document(utf8);
    document
        .start("manifest", {plain("package", "com.example.café"), number("", kVersionCode, 7),
                            text("versionName", kVersionName, "2.0 β 中 😀")})
        .start("application", {reference("label", 0x01010001, 0x7F0A0001), text("description", 0, kLong)})
        .start("activity", {number("enabled", 0x0101000E, 0, kBoolean)})
        .end()
        .end()
        .start("uses-sdk", {number("minSdkVersion", kMinSdkVersion, 0x1C, kIntHex)})
        .end()
        .end();
    return document;
}

struct Shown {
    std::string name;
    int depth;
    size_t attributes;
};

TEST(BinaryXml, ReadsElementsAttributesAndStringsInBothEncodings) {
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "UTF-16");
        BinaryXml xml;
        ASSERT_EQ(readBinaryXml(sample(utf8).bytes(), xml), std::nullopt);
        std::vector<Shown> expected = {
            {"manifest", 0, 3}, {"application", 1, 2}, {"activity", 2, 1}, {"uses-sdk", 1, 1}};
        ASSERT_EQ(xml.elements.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(xml.string(xml.elements[i].name), expected[i].name);
            EXPECT_EQ(xml.elements[i].depth, expected[i].depth);
            EXPECT_EQ(xml.elements[i].attributes.size(), expected[i].attributes);
        }

        const auto& manifest = xml.elements[0].attributes;
        EXPECT_EQ(xml.string(manifest[0].name), "package");
        EXPECT_EQ(xml.string(manifest[0].ns), "");
        EXPECT_EQ(manifest[0].resourceId, 0u);
        EXPECT_EQ(manifest[0].type, kXmlString);
        EXPECT_EQ(xml.string(manifest[0].data), "com.example.café");
        EXPECT_EQ(manifest[0].rawValue, manifest[0].data);
        EXPECT_EQ(xml.string(manifest[1].name), "");  // an obfuscated name; the id still holds
        EXPECT_EQ(xml.string(manifest[1].ns), kAndroid);
        EXPECT_EQ(manifest[1].resourceId, 0x0101021Bu);
        EXPECT_EQ(manifest[1].type, kXmlIntDec);
        EXPECT_EQ(manifest[1].data, 7u);
        EXPECT_EQ(manifest[1].rawValue, kNoString);
        EXPECT_EQ(xml.string(manifest[2].data), "2.0 β 中 😀");

        const auto& application = xml.elements[1].attributes;
        EXPECT_EQ(application[0].resourceId, 0x01010001u);
        EXPECT_EQ(application[0].type, kXmlReference);
        EXPECT_EQ(application[0].data, 0x7F0A0001u);
        EXPECT_EQ(application[1].resourceId, 0u);  // a name past the resource map
        EXPECT_EQ(xml.string(application[1].data), kLong);
        EXPECT_EQ(xml.elements[2].attributes[0].type, kXmlBoolean);
        EXPECT_EQ(xml.elements[3].attributes[0].type, kXmlIntHex);
        EXPECT_EQ(xml.elements[3].attributes[0].data, 0x1Cu);
    }
}

// Chunk offsets in the bytes of a document: the outer header is 8 bytes, the
// string pool comes first, then the resource map.
constexpr size_t kPool = 8;
size_t mapOffset(const std::string& bytes) { return kPool + get32(bytes, kPool + 4); }

// The first start element with name, whose chunk begins at the result.
size_t elementOffset(const std::string& bytes, Document& document, const std::string& name) {
    for (size_t at = mapOffset(bytes); at + 8 <= bytes.size(); at += get32(bytes, at + 4)) {
        if (get32(bytes, at) == (16u << 16 | 0x0102) && get32(bytes, at + 20) == document.ref(name)) return at;
    }
    return std::string::npos;
}

std::string withElementField(Document document, size_t field, uint32_t value) {
    std::string bytes = document.bytes();
    set32(bytes, elementOffset(bytes, document, "manifest") + field, value);
    return bytes;
}

// Damage that the reader must refuse, each with its reason.
TEST(BinaryXml, RefusesDamagedDocumentsWithAReason) {
    std::string good = manifest().bytes();
    auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        set32(bytes, at, value);
        return bytes;
    };
    std::string zeroChunk;
    put32(zeroChunk, 0x0008ABCD);
    put32(zeroChunk, 0);
    std::string farChunk;
    put32(farChunk, 0x0008ABCD);
    put32(farChunk, 0x7FFFFFF0);
    std::string shortElement = chunk(0x0102, 16, nodeHeader(), std::string(8, '\0'));  // ns and name only
    Document manyElements;
    for (int i = 0; i < 100001; ++i) manyElements.start("e").end();
    struct {
        const char* what;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"empty", "", "it is too short to be binary XML"},
        {"text XML", "<?xml version=\"1.0\"?><manifest/>", "a chunk runs past the end of the file"},
        {"cut in the middle of the pool", good.substr(0, 40), "a chunk runs past the end of the file"},
        {"outer size past the end", patched(4, static_cast<uint32_t>(good.size() + 4)),
         "a chunk runs past the end of the file"},
        {"outer size not a multiple of 4", patched(4, static_cast<uint32_t>(good.size() - 1)),
         "a chunk has a wrong size in its header"},
        {"a chunk of size 0", Document().start("manifest").raw(zeroChunk).end().bytes(),
         "a chunk has a wrong size in its header"},
        {"a chunk past the end", Document().start("manifest").raw(farChunk).end().bytes(),
         "a chunk runs past the end of the file"},
        {"pool header too small", patched(kPool, 0x00080001), "a chunk has a wrong size in its header"},
        {"pool header past the pool", patched(kPool, 0xFFFC0001), "a chunk has a wrong size in its header"},
        {"more strings than offsets", patched(kPool + 8, 1000), "its string pool is damaged"},
        {"more strings than the reader takes", patched(kPool + 8, 0x40000000),
         "its string pool holds too many strings"},
        {"strings start past the pool", patched(kPool + 20, 0x00FFFFF0), "its string pool is damaged"},
        {"map size not a multiple of 4", patched(mapOffset(good) + 4, get32(good, mapOffset(good) + 4) - 2),
         "a chunk has a wrong size in its header"},
        {"node header smaller than a node's", withElementField(manifest(), 0, 8u << 16 | 0x0102),
         "a chunk has a wrong size in its header"},
        {"more attributes than the element holds", withElementField(manifest(), 28, 3u << 16 | 20),
         "an element's attributes run past its end"},
        {"attributes smaller than an attribute", withElementField(manifest(), 24, 8u << 16 | 20),
         "an element's attributes run past its end"},
        {"element without room for its attributes", Document().raw(shortElement).bytes(), "an element is cut short"},
        {"too large", std::string(kMaxBinaryXmlBytes + 1, '\0'), "it is larger than 8 MiB"},
        {"too many elements", manyElements.bytes(), "it has too many elements"},
    };
    for (const auto& c : cases) {
        BinaryXml xml;
        EXPECT_EQ(readBinaryXml(c.bytes, xml), c.problem) << c.what;
    }
}

// Damage inside strings and references is read around, as the phone does:
// the rest of the document still counts.
TEST(BinaryXml, ReadsBrokenStringsAndReferencesAsEmpty) {
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "UTF-16");
        Document document(utf8);
        document.start("manifest", {plain("package", "com.example"), text("versionName", kVersionName, "ok")}).end();
        std::string good = document.bytes();
        uint32_t count = get32(good, kPool + 8), stringsStart = get32(good, kPool + 20);
        size_t offsets = kPool + 28;
        uint32_t package = document.ref("com.example");
        size_t packageAt = kPool + stringsStart + get32(good, offsets + 4 * package);
        uint32_t units = 11;  // "com.example"
        struct {
            const char* what;
            std::string bytes;
        } cases[] = {
            {"no terminator", [&] {
                 std::string bytes = good;
                 bytes[packageAt + 2 + units * (utf8 ? 1 : 2)] = 'X';
                 return bytes;
             }()},
            {"offset past the pool", [&] {
                 std::string bytes = good;
                 set32(bytes, offsets + 4 * package, 0x00FFFFFF);
                 return bytes;
             }()},
            {"length past the pool", [&] {
                 std::string bytes = good;
                 bytes[packageAt] = utf8 ? '\x7F' : '\xFF';
                 bytes[packageAt + 1] = '\x7F';
                 return bytes;
             }()},
        };
        for (const auto& c : cases) {
            BinaryXml xml;
            ASSERT_EQ(readBinaryXml(c.bytes, xml), std::nullopt) << c.what;
            ASSERT_EQ(xml.strings.size(), count);
            EXPECT_EQ(xml.string(xml.elements[0].attributes[0].data), "") << c.what;
            EXPECT_EQ(xml.string(xml.elements[0].attributes[1].data), "ok") << c.what;
            EXPECT_EQ(xml.string(xml.elements[0].name), "manifest") << c.what;
        }
    }
}

TEST(BinaryXml, StringRefsPastThePoolReadAsEmpty) {
    std::string bytes = withElementField(manifest(), 20, 9999);  // the element's name
    BinaryXml xml;
    ASSERT_EQ(readBinaryXml(bytes, xml), std::nullopt);
    EXPECT_EQ(xml.string(xml.elements[0].name), "");
    EXPECT_EQ(xml.string(kNoString), "");
    EXPECT_EQ(xml.string(0x7FFFFFFF), "");
}

// What packers do that the phone accepts: a changed outer type, bytes after
// the document, chunks of unknown types, node headers longer than 16 bytes,
// end tags without start tags.
TEST(BinaryXml, ReadsPastTheTricksOfPackers) {
    Document document;
    document.start("manifest").start("uses-sdk").end();
    document.bytes();  // lays out the pool for ref()
    std::string ext;
    put32(ext, kNone);
    put32(ext, document.ref("uses-sdk"));
    for (uint16_t field : {20, 20, 0, 0, 0, 0}) put16(ext, field);
    std::string strayEnd = chunk(0x0103, 16, nodeHeader(), std::string(8, '\xFF'));
    document.raw(chunk(0x0777, 8, "", std::string(12, 'U')))
        .raw(strayEnd)  // closes <manifest>
        .raw(strayEnd)  // closes nothing
        .raw(chunk(0x0102, 24, nodeHeader() + std::string(8, '\0'), ext));
    std::string bytes = document.bytes();
    set32(bytes, 0, 0x00080001);
    bytes += "trailing bytes";
    BinaryXml xml;
    ASSERT_EQ(readBinaryXml(bytes, xml), std::nullopt);
    ASSERT_EQ(xml.elements.size(), 3u);
    EXPECT_EQ(xml.elements[1].depth, 1);
    EXPECT_EQ(xml.string(xml.elements[2].name), "uses-sdk");
    EXPECT_EQ(xml.elements[2].depth, 0);
}

}  // namespace
