#include "util/boxed.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// A copy holds a value of its own: changing one leaves the other as it was,
// and a copy of none is none.
TEST(Boxed, CopiesHoldTheirOwnValue) {
    Boxed<std::string> none;
    Boxed<std::string> copyOfNone = none;
    EXPECT_FALSE(copyOfNone.has_value());

    Boxed<std::string> path = std::string("/sdcard/a.jpg");
    Boxed<std::string> copy = path;
    *copy += ".bak";
    EXPECT_EQ(*path, "/sdcard/a.jpg");
    EXPECT_EQ(*copy, "/sdcard/a.jpg.bak");

    copy = none;
    EXPECT_FALSE(copy);
    EXPECT_EQ(*path, "/sdcard/a.jpg");
    none = path;
    *path = "/sdcard/b.jpg";
    EXPECT_EQ(*none, "/sdcard/a.jpg");
}

}  // namespace
