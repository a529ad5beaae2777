// SHA-256 (FIPS 180-4): a file's bytes fed in pieces of any size, the
// digest in lower-case hexadecimal as sha256sum prints it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of everything added; adding after it starts a wrong one.
    std::string hexDigest();

private:
    void compress(const unsigned char* block);

    std::array<uint32_t, 8> state_;
    unsigned char block_[64];
    size_t filled_ = 0;  // bytes waiting in block_
    uint64_t length_ = 0;  // bytes added in all
};

std::string sha256Hex(std::string_view bytes);
