// The readers of what the device tells of its files: any line is read
// without harm, and a line the tools write gives back its path, size or
// hash, whatever the path holds but a line break.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "check.h"
#include "tools/device_files.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzedDataProvider input(data, size);
    uint64_t bytes = input.ConsumeIntegral<uint64_t>() % 10000000000000000000u;
    std::string hash = input.ConsumeBytesAsString(32);
    std::string path = input.ConsumeRandomLengthString(256);
    std::string line = input.ConsumeRemainingBytesAsString();

    std::string readPath, readHash;
    uint64_t readSize = 0;
    readSizeLine(line, readPath, readSize);
    readListingLine(line, readPath, readSize);
    readHashLine(line, readPath, readHash);

    if (path.empty() || path.find('\n') != std::string::npos) return 0;
    CHECK(readSizeLine(std::to_string(bytes) + " -rw-rw---- " + path, readPath, readSize));
    CHECK(readPath == path && readSize == bytes);
    CHECK(readListingLine("-rw-rw---- 1 root sdcard_rw " + std::to_string(bytes) + " 2024-05-01 12:00 " + path,
                          readPath, readSize));
    CHECK(readPath == path && readSize == bytes);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : hash) hex += std::string{digits[c >> 4], digits[c & 15]};
    hex.resize(64, '0');
    CHECK(readHashLine(hex + "  " + path, readPath, readHash));
    CHECK(readHash == hex && readPath == path);
    return 0;
}
