// Telling the kinds of bundle apart by their root entries, and SAI .apks
// and .apkm chosen by their file names.
#include <gtest/gtest.h>

#include <map>

#include "bundles/choice.h"
#include "toc_writer.h"

namespace {

using Strings = std::vector<std::string>;

const Strings saiSet{"base.apk",
                     "split_config.arm64_v8a.apk",
                     "split_config.armeabi_v7a.apk",
                     "split_config.x86.apk",
                     "split_config.mdpi.apk",
                     "split_config.xhdpi.apk",
                     "split_config.xxhdpi.apk",
                     "split_config.de.apk",
                     "split_config.en.apk",
                     "split_config.fr.apk",
                     "split_camera.apk",
                     "split_camera.config.arm64_v8a.apk",
                     "split_camera.config.armeabi_v7a.apk",
                     "split_camera.config.xxhdpi.apk",
                     "split_camera.config.mdpi.apk",
                     "meta.sai_v2.json",
                     "icon.png",
                     "META-INF/MANIFEST.MF",
                     "APKM_installer.url"};

TEST(ChooseByNames, TakesTheDevicesSplitsPerModule) {
    struct {
        DeviceSpec device;
        Strings apks;
    } cases[] = {
        {{{"arm64-v8a", "armeabi-v7a"}, 33, {"de", "en"}, 440},
         {"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk", "split_config.de.apk",
          "split_config.en.apk", "split_camera.apk", "split_camera.config.arm64_v8a.apk",
          "split_camera.config.xxhdpi.apk"}},
        {{{"armeabi-v7a", "armeabi"}, 24, {"ja"}, 240},
         {"base.apk", "split_config.armeabi_v7a.apk", "split_config.xhdpi.apk", "split_camera.apk",
          "split_camera.config.armeabi_v7a.apk", "split_camera.config.mdpi.apk"}},
        // Density unknown: every density split, so the device picks at run time.
        {{{"arm64-v8a"}, 30, {"fr"}, 0},
         {"base.apk", "split_config.arm64_v8a.apk", "split_config.mdpi.apk", "split_config.xhdpi.apk",
          "split_config.xxhdpi.apk", "split_config.fr.apk", "split_camera.apk", "split_camera.config.arm64_v8a.apk",
          "split_camera.config.xxhdpi.apk", "split_camera.config.mdpi.apk"}},
    };
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseByNames(saiSet, c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks);
    }
}

TEST(ChooseByNames, KeepsEntryPathsAndTheBaseFirst) {
    Result<BundleChoice> choice = chooseByNames({"apks/split_config.de.apk", "apks\\base.apk", "split_x.apk", "x.json"},
                                        {{"x86"}, 30, {"de"}, 480});
    EXPECT_EQ(choice.failure, std::nullopt);
    EXPECT_EQ(choice.value.apks, (Strings{"apks\\base.apk", "apks/split_config.de.apk", "split_x.apk"}));
}

TEST(ChooseByNames, NamesTheSplitsItCannotChooseAmong) {
    Result<BundleChoice> choice = chooseByNames({"base.apk", "split_config.astc.apk", "split_config.etc2.apk",
                                         "split_config.de.apk"},
                                        {{"x86"}, 30, {"de"}, 480});
    EXPECT_EQ(choice.value.apks, (Strings{"base.apk", "split_config.de.apk"}));
    EXPECT_EQ(choice.value.leftOut, (Strings{"split_config.astc.apk", "split_config.etc2.apk"}));
}

TEST(ChooseByNames, AnAppWithoutSplitsIsItsBase) {
    Result<BundleChoice> choice = chooseByNames({"base.apk", "icon.png", "info.json"}, {{"x86"}, 30, {"de"}, 480});
    EXPECT_EQ(choice.value.apks, Strings{"base.apk"});
}

TEST(ChooseByNames, RefusesWithAPlainReason) {
    const DeviceSpec phone{{"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 480};
    struct {
        Strings entries;
        const char* error;
    } cases[] = {
        {{"split_config.de.apk", "icon.png"}, "The bundle holds no base APK, so there is no app to install."},
        {{}, "The bundle holds no base APK, so there is no app to install."},
        {{"base.apk", "old/base.apk"},
         "The bundle holds two base APKs (base.apk and old/base.apk); it cannot tell which one is the app."},
        {{"base.apk", "split_config.de.apk", "more/split_config.de.apk"},
         "The bundle holds two APKs for the split \"config.de\" (split_config.de.apk and more/split_config.de.apk); "
         "it cannot tell which one belongs to the app."},
        {{"base.apk", "split_config.x86.apk", "split_config.x86_64.apk"},
         "This app has native code for x86, x86_64 only; the device supports arm64-v8a, armeabi-v7a."},
        {{"base.apk", "split_config.arm64_v8a.apk", "split_camera.config.x86.apk", "split_camera.apk"},
         "This app has native code for x86 only; the device supports arm64-v8a, armeabi-v7a."},
        {{"base.apk", "split_camera.config.de.apk"},
         "The bundle has configuration APKs for the feature module \"camera\" but not the module's own APK; it "
         "cannot be installed."},
        {{"base.apk", "com.example.app.apk"},
         "The bundle holds com.example.app.apk, which is neither base.apk nor a split_<name>.apk, so it cannot tell "
         "where it belongs."},
        {{"Base.APK"},
         "The bundle holds Base.APK, which is neither base.apk nor a split_<name>.apk, so it cannot tell where it "
         "belongs."},
    };
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseByNames(c.entries, phone);
        EXPECT_EQ(choice.failure, c.error);
        EXPECT_TRUE(choice.value.apks.empty()) << c.error;
    }
}

TEST(ChooseApks, TellsTheKindOfBundleByItsRootEntries) {
    const DeviceSpec phone{{"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 440};
    std::string tocBytes = toc::result({toc::variant(
        "", {toc::apkSet("base", 1, {toc::splitApk("splits/base-master.apk", "", true)})})});
    std::map<std::string, std::string> files{
        {"toc.pb", tocBytes},
        {"manifest.json", R"({"split_apks": [{"file": "app.apk", "id": "base"}]})"},
    };
    Strings read;
    EntryReader reader = [&](const std::string& entry) -> Result<std::string> {
        read.push_back(entry);
        auto found = files.find(entry);
        if (found == files.end()) return {{}, "Could not read " + entry + " from the bundle."};
        return {found->second};
    };
    struct {
        Strings entries;
        Strings apks;
        Strings read;
    } cases[] = {
        {{"toc.pb", "splits/base-master.apk", "manifest.json", "app.apk"}, {"splits/base-master.apk"}, {"toc.pb"}},
        {{"manifest.json", "app.apk", "base.apk"}, {"app.apk"}, {"manifest.json"}},
        {{"meta.sai_v2.json", "base.apk", "split_config.de.apk"}, {"base.apk", "split_config.de.apk"}, {}},
        {{"info.json", "base.apk"}, {"base.apk"}, {}},
        // Only a root entry tells the kind.
        {{"sub/toc.pb", "base.apk"}, {"base.apk"}, {}},
        {{"toc.pb\\", "base.apk"}, {"base.apk"}, {}},
    };
    for (const auto& c : cases) {
        read.clear();
        Result<BundleChoice> choice = chooseApks(c.entries, reader, phone);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks);
        EXPECT_EQ(read, c.read);
    }
    // The reader's reason is the choice's.
    files.erase("toc.pb");
    Result<BundleChoice> choice = chooseApks({"toc.pb", "splits/base-master.apk"}, reader, phone);
    EXPECT_EQ(choice.failure, "Could not read toc.pb from the bundle.");
    EXPECT_TRUE(choice.value.apks.empty());
}

}  // namespace
