// The reader of adb's file of paired phones, which anything on this
// computer may have written: any bytes are read without harm, and every
// guid it gives back stands whole in the bytes.
#include <string_view>

#include "check.h"
#include "devices/known_hosts.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& guid : parseKnownHosts(bytes)) CHECK(!guid.empty() && bytes.find(guid) != bytes.npos);
    return 0;
}
