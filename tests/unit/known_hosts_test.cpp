/*
 * Tests parseKnownHosts on protobuf bytes built by hand, with a one-byte length after each tag.
 * Well-formed input yields each host's guid in file order. Any malformed part, such as a length
 * past the end, a varint that never ends, field 1 with another wire type or a group, discards even
 * the guids already read and gives an empty list.
 */
#include <gtest/gtest.h>

#include <string>

#include "devices/known_hosts.h"

namespace {

using namespace std::string_literals;

// Field 1, length-delimited: a HostInfo inside AdbKnownHosts, or the guid
// inside a HostInfo (lengths under 128).
std::string field(const std::string& payload) { return "\x0a"s + static_cast<char>(payload.size()) + payload; }
// host("adb-A") is 0x0a, 7, 0x0a, 5, adb-A: the outer length counts the inner tag and length
// bytes.
std::string host(const std::string& guid) { return field(field(guid)); }

// What adb writes, read whole; anything else means no phone is known.
TEST(KnownHosts, ReadsTheGuidsOrNoneAtAll) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> guids;
    } cases[] = {
        {"adb's file", host("adb-R58M-xyz") + host("adb-9A1B-abc"), {"adb-R58M-xyz", "adb-9A1B-abc"}},
        {"empty", "", {}},
        {"a host without a guid", field("") + host("adb-A"), {"adb-A"}},
        {"fields of other numbers passed over",
         "\x10\x96\x01"s + field("\x12\x02hi\x0a\x05" "adb-A\x1d" "abcd") + "\x19" "12345678" + host("adb-B"),
         {"adb-A", "adb-B"}},
        {"the last guid of a host counts", field(field("old") + field("adb-A")), {"adb-A"}},
        {"a length past the end", host("adb-A") + "\x0a\x20" + field("adb-B"), {}},
        {"a guid's length past its host's end", host("adb-A") + "\x0a\x03\x0a\x09" "adb", {}},
        {"a varint without an end", host("adb-A") + "\x0a\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", {}},
        {"a length near 2^64", host("adb-A") + "\x0a\xff\xff\xff\xff\xff\xff\xff\xff\x7f", {}},
        {"field 1 as a number", host("adb-A") + "\x08\x01", {}},
        {"a group", host("adb-A") + "\x0b", {}},
        {"no wire type at all", host("adb-A") + "\x0e", {}},
        {"text", "adb-R58M-xyz\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseKnownHosts(c.bytes), c.guids) << c.name;
}

}  // namespace
