// A word quoted for the phone's shell, read back by a real POSIX shell, is
// the word.
#include <cstdio>
#include <string>

#include "check.h"
#include "tools/shell_words.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string word(reinterpret_cast<const char*>(data), size);
    if (word.find('\0') != std::string::npos) return 0;  // no argument holds one
    std::string command = "printf %s " + shellQuoted(word);
    FILE* shell = popen(command.c_str(), "r");
    CHECK(shell != nullptr);
    std::string echoed;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, shell)) > 0) echoed.append(buffer, got);
    CHECK(pclose(shell) == 0);
    CHECK(echoed == word);
    return 0;
}
