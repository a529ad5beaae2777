// The readers of what adb tells of the network, which strangers on it
// fill: any lines are read without harm; an address is kept only when it
// is an IPv4 address with a port; a service line gives back its fields,
// whatever the name holds but a line break.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "check.h"
#include "devices/discovery.h"
#include "devices/pairing.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string instance = input.ConsumeRandomLengthString(64);
    int a = input.ConsumeIntegral<uint8_t>(), b = input.ConsumeIntegral<uint8_t>();
    int port = input.ConsumeIntegralInRange(1, 65535);
    int status = input.ConsumeIntegralInRange(0, 2);
    std::vector<std::string> lines = linesOf(input.ConsumeRemainingBytesAsString());

    for (const Service& service : parseServices(lines)) {
        CHECK(service.address.empty() || service.address.find_first_not_of("0123456789.:") == std::string::npos);
    }
    parseConnectAnswer(lines);
    parsePairAnswer(lines, status);
    adbRelease(lines);

    if (instance.find('\n') != std::string::npos) return 0;
    std::string address = "192.168." + std::to_string(a) + "." + std::to_string(b) + ":" + std::to_string(port);
    std::vector<Service> read = parseServices({instance + "\t_adb-tls-connect._tcp.\t" + address});
    CHECK(read.size() == 1 && read[0].instance == instance && read[0].type == "_adb-tls-connect._tcp" &&
          read[0].address == address);
    return 0;
}
