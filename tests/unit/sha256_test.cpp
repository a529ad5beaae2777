#include <gtest/gtest.h>

#include "util/sha256.h"

namespace {

const std::string kMillionAs(1000000, 'a');

// The examples that come with the standard.
TEST(Sha256, GivesTheStandardsDigests) {
    struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {kMillionAs, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
}

// A file arrives in pieces of whatever size a read gives: pieces that end
// inside a block, on its end, and span several blocks.
TEST(Sha256, IsTheSameHoweverTheBytesArriveInPieces) {
    for (size_t piece : {1, 7, 55, 56, 63, 64, 65, 1000, 65536}) {
        Sha256 hash;
        for (size_t at = 0; at < kMillionAs.size(); at += piece) hash.add(std::string_view(kMillionAs).substr(at, piece));
        EXPECT_EQ(hash.hexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0") << piece;
    }
}

// The standard's long message, 1 GiB: its length in bits takes more than 32
// bits, as the length of large game data or a video does. Slow: it is left
// out where the long run is.
TEST(Sha256LongRun, CountsTheLengthOfAGibibyteInFull) {
    const std::string pattern = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
    std::string mebibyte;
    while (mebibyte.size() < (1 << 20)) mebibyte += pattern;
    Sha256 hash;
    for (int i = 0; i < 1024; ++i) hash.add(mebibyte);
    EXPECT_EQ(hash.hexDigest(), "50e72a0e26442fe2552dc3938ac58658228c0cbfb1d2ca872ae435266fcd055e");
}

}  // namespace
