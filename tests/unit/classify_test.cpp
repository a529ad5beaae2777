/*
 * Checks routeOf and extensionOf. Both work on the text after the last dot, and the route is
 * matched without regard to case. An argument with no dot, or whose only dot is its first
 * character, is skipped, as is the empty argument. A dot found later gives an extension that may
 * be empty or even hold separators, and anything other than apk, zip, apks, xapk or apkm routes to
 * Other. Only the last extension counts, so app.apks.zip is a Zip.
 */
#include <gtest/gtest.h>

#include "installer/classify.h"

namespace {

struct Case {
    const char* argument;
    Route route;
};

// ".apk" is Skip while "C:\x\.config" is Other: only a dot at the very start of the whole argument
// does not count.
TEST(Classify, RoutesByTheTextAfterTheLastDot) {
    const Case cases[] = {
        {"app.apk", Route::Apk},
        {"APP.APK", Route::Apk},
        {"C:/x/app.Apk", Route::Apk},
        {"Module.Zip", Route::Zip},
        {"mod.tar.zip", Route::Zip},
        {"app.apks", Route::Apks},
        {"Game.XAPK", Route::Xapk},
        {"app.ApkM", Route::Apkm},
        {"app.apks.zip", Route::Zip},
        {"app.apk.bak", Route::Other},
        {"photo.jpg", Route::Other},
        {"name.", Route::Other},          // empty extension is still pushed
        {"C:\\a.b\\file", Route::Other},  // extension b\file
        {"C:\\x\\.config", Route::Other},
        {"..\\file", Route::Other},
        {"app.apkx", Route::Other},
        {"app.ap", Route::Other},
        {"", Route::Skip},
        {"C:\\dl\\README", Route::Skip},
        {".apk", Route::Skip},
        {".zip", Route::Skip},
        {".\\file", Route::Skip},
    };
    for (const Case& c : cases) EXPECT_EQ(routeOf(c.argument), c.route) << c.argument;
}

// extensionOf ignores folders entirely. It returns true with an empty extension for "name.", and
// false for a leading dot.
TEST(Classify, ExtensionMayHoldFolderSeparators) {
    std::string extension;
    ASSERT_TRUE(extensionOf("C:\\a.b\\file", extension));
    EXPECT_EQ(extension, "b\\file");
    ASSERT_TRUE(extensionOf("name.", extension));
    EXPECT_EQ(extension, "");
    EXPECT_FALSE(extensionOf(".apk", extension));
}

}  // namespace
