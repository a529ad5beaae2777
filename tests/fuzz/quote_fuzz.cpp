// The quoted argument, read back by the real POSIX shell, is the argument.
#include <cstdio>
#include <string>

#include "check.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string argument(reinterpret_cast<const char*>(data), size);
    if (argument.find('\0') != std::string::npos) return 0;  // no argument holds one
    std::string command = "printf %s " + platform::quote(argument);
    FILE* shell = popen(command.c_str(), "r");
    CHECK(shell != nullptr);
    std::string echoed;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, shell)) > 0) echoed.append(buffer, got);
    CHECK(pclose(shell) == 0);
    CHECK(echoed == argument);
    return 0;
}
