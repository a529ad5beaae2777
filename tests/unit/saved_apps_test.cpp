// What the phone says of an installed app, checked before any of it names
// a file on the computer.
#include <gtest/gtest.h>

#include "installer/saved_apps.h"

// Each case pairs a name with whether canNameFolder takes it. A taken name has two or more
// dot-separated parts, each beginning with an ASCII letter. A part that is a Windows device name
// is refused in any letter case ("con", "Aux", "lpt1"). A part that only begins with one, as
// "console" does, is taken.
TEST(CanNameFolder, TakesAndroidsPackageNamesOnly) {
    struct Case {
        const char* name;
        bool taken;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"com.example.app", true},
             {"org.Example_2.x9", true},
             {"app", false},                 // one part only
             {"com..app", false},            // an empty part
             {".com.app", false},
             {"com.app.", false},
             {"com.9app", false},            // a part begins with a digit
             {"com._app", false},
             {"com.example/../../x", false},
             {"com.example\\x", false},
             {"com.exa mple", false},
             {"com.exämple", false},
             {"con.example", false},         // a device name to Windows
             {"com.Aux", false},
             {"com.lpt1.app", false},
             {"com.console.app", true},
             {"", false},
         }) {
        EXPECT_EQ(canNameFolder(c.name), c.taken) << c.name;
    }
    // Length bound: "a." plus 253 letters is 255 characters and is taken. One more letter, 256
    // characters, is refused.
    EXPECT_TRUE(canNameFolder("a." + std::string(253, 'b')));
    EXPECT_FALSE(canNameFolder("a." + std::string(254, 'b')));
}

// Only lines beginning with "package:" are read, and other lines such as adb's warnings are
// skipped. One bad path refuses the whole answer: in the last case the first line is fine, but the
// second holds a tab.
TEST(ApkPathsOf, ReadsEachPackageLineAndRefusesPathsThatAreNoPlainApkPath) {
    struct Case {
        const char* answer;
        std::vector<std::string> paths;  // none: refused
    };
    const std::string base = "/data/app/~~Ab_c=/com.example.app-Xy==/base.apk";
    const std::string split = "/data/app/~~Ab_c=/com.example.app-Xy==/split_config.en.apk";
    for (const Case& c : std::initializer_list<Case>{
             {"package:/data/app/~~Ab_c=/com.example.app-Xy==/base.apk\n", {base}},
             {"package:/data/app/~~Ab_c=/com.example.app-Xy==/base.apk\r\n"
              "package:/data/app/~~Ab_c=/com.example.app-Xy==/split_config.en.apk\r\n",
              {base, split}},
             {"WARNING: linker: something\npackage:/data/app/~~Ab_c=/com.example.app-Xy==/base.apk", {base}},
             {"", {}},
             {"package:\n", {}},
             {"package:data/app/base.apk\n", {}},
             {"package:/data/app/x/base.apk.txt\n", {}},
             {"package:/data/app/x y/base.apk\n", {}},
             {"package:/data/app/x/../../../etc/base.apk\n", {}},
             {"package:/data/app/x\x1b[2J/base.apk\n", {}},
             {"package:/data/app/x/base.apk\npackage:/data/app/x/\tsplit.apk\n", {}},
         }) {
        Result<std::vector<std::string>> paths = apkPathsOf(c.answer);
        // An empty expected list means the answer must be refused. No case expects success with no
        // paths.
        if (c.paths.empty()) {
            EXPECT_TRUE(paths.failure) << c.answer;
        } else {
            EXPECT_FALSE(paths.failure) << c.answer;
            EXPECT_EQ(paths.value, c.paths) << c.answer;
        }
    }
}

// savedNames keeps a file's own name when it can be used and is not yet taken. Otherwise it gives
// "other-N.apk", where N is the path's 1-based place in the list. "split_x" after "split_X" is
// renamed, so names that differ only in case clash. The phone's own "other-2.apk" is renamed as
// well, so a kept name never meets a given one.
TEST(SavedNames, KeepsThePhonesPlainNamesOnceAndGivesOthersOursWhichNoneOfTheirsCanBe) {
    struct Case {
        std::vector<std::string> devicePaths;
        std::vector<std::string> names;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{"/a/base.apk", "/a/split_config.arm64_v8a.apk"}, {"base.apk", "split_config.arm64_v8a.apk"}},
             {{"/a/base.apk", "/b/base.apk"}, {"base.apk", "other-2.apk"}},
             {{"/a/split_X.apk", "/a/split_x.apk"}, {"split_X.apk", "other-2.apk"}},
             {{"/a/other-2.apk", "/a/base.apk"}, {"other-1.apk", "base.apk"}},
             {{"/a/CON.apk", "/a/split_a:b.apk", "/a/.apk"}, {"other-1.apk", "other-2.apk", "other-3.apk"}},
         }) {
        EXPECT_EQ(savedNames(c.devicePaths), c.names) << c.devicePaths[0];
    }
}
