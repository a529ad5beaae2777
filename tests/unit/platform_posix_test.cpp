// The POSIX shell's quoting; built only where the program runs under one.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(Quote, KeepsEveryByteBetweenSingleQuotes) {
    EXPECT_EQ(platform::quote("it's $HOME `x` \"q\""), "'it'\\''s $HOME `x` \"q\"'");
    EXPECT_EQ(platform::quote(""), "''");
}

TEST(PassesUnchanged, PosixShellsPassEveryByte) {
    for (const char* name : {"quote\"d", "line\nbreak", "%PATH%", "it's", "$(x)", "C:\\dir\\"})
        EXPECT_TRUE(platform::passesUnchanged(name)) << name;
}

}  // namespace
