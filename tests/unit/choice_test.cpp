// Telling the kinds of bundle apart by their root entries, and SAI .apks
// and .apkm chosen by their file names.
#include <gtest/gtest.h>

#include <map>

#include "bundles/choice.h"
#include "made_device.h"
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

// A phone whose graphics take ASTC, ATC, ETC2 and ETC1 textures.
DeviceSpec adreno(Strings abis = {"arm64-v8a", "armeabi-v7a"}) {
    DeviceSpec made = device(std::move(abis), 33, {"de"}, 480);
    made.glEsVersion = 0x30002;
    made.glExtensions = {"GL_OES_compressed_ETC1_RGB8_texture", "GL_AMD_compressed_ATC_texture",
                         "GL_KHR_texture_compression_astc_ldr"};
    return made;
}

// Each case expects, per module, the base or module APK, one ABI split, one density split and the
// splits for the device's languages. camera has no language splits, so it gets only its ABI and
// density. At 440 dpi the base takes xxhdpi (480), the nearest. With "ja" there is no language
// split to take. The density-0 case keeps every density split of each module. Within a module, the
// expected order is the order the entries have in saiSet.
TEST(ChooseByNames, TakesTheDevicesSplitsPerModule) {
    // The device handed to chooseByNames, with the APK names expected back in that order.
    struct {
        DeviceSpec device;
        Strings apks;
    } cases[] = {
        {device({"arm64-v8a", "armeabi-v7a"}, 33, {"de", "en"}, 440),
         {"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk", "split_config.de.apk",
          "split_config.en.apk", "split_camera.apk", "split_camera.config.arm64_v8a.apk",
          "split_camera.config.xxhdpi.apk"}},
        // 240 dpi between mdpi and xxhdpi: Android takes xxhdpi, and so does the choice.
        {device({"armeabi-v7a", "armeabi"}, 24, {"ja"}, 240),
         {"base.apk", "split_config.armeabi_v7a.apk", "split_config.xhdpi.apk", "split_camera.apk",
          "split_camera.config.armeabi_v7a.apk", "split_camera.config.xxhdpi.apk"}},
        // Density unknown: every density split, so the device picks at run time.
        {device({"arm64-v8a"}, 30, {"fr"}, 0),
         {"base.apk", "split_config.arm64_v8a.apk", "split_config.mdpi.apk", "split_config.xhdpi.apk",
          "split_config.xxhdpi.apk", "split_config.fr.apk", "split_camera.apk", "split_camera.config.arm64_v8a.apk",
          "split_camera.config.xxhdpi.apk", "split_camera.config.mdpi.apk"}},
    };
    // saiSet also holds non-APK files (meta.sai_v2.json, icon.png, META-INF/MANIFEST.MF,
    // APKM_installer.url). None of them appears in any expected list.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseByNames(saiSet, c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks);
    }
}

// The base is listed second yet comes back first. Entry paths come back as given, with their
// folder and either separator. split_x.apk is a feature module with no configs, so it is kept.
// x.json is dropped. An x86 device with no x86 split needs no ABI split at all.
TEST(ChooseByNames, KeepsEntryPathsAndTheBaseFirst) {
    Result<BundleChoice> choice = chooseByNames({"apks/split_config.de.apk", "apks\\base.apk", "split_x.apk", "x.json"},
                                                device({"x86"}, 30, {"de"}, 480));
    EXPECT_EQ(choice.failure, std::nullopt);
    EXPECT_EQ(choice.value.apks, (Strings{"apks\\base.apk", "apks/split_config.de.apk", "split_x.apk"}));
}

// With only a base APK, the choice is that base alone; the JSON and PNG entries are left out.
TEST(ChooseByNames, AnAppWithoutSplitsIsItsBase) {
    Result<BundleChoice> choice = chooseByNames({"base.apk", "icon.png", "info.json"}, device({"x86"}, 30, {"de"}, 480));
    EXPECT_EQ(choice.value.apks, Strings{"base.apk"});
}

// Texture formats and device tiers by name: one texture split per module
// by the device's graphics, the fallback when none fits; the tier the device
// is not asked about: tier 0, or the set's only tier split.
TEST(ChooseByNames, TextureFormatsAndDeviceTiers) {
    // The base level offers ASTC, ETC2 and the other_tcf fallback. The game module offers only
    // ETC1 and PVRTC and has no fallback.
    const Strings textures{"base.apk", "split_config.astc.apk", "split_config.etc2.apk", "split_config.other_tcf.apk",
                           "split_game.apk", "split_game.config.etc1_rgb8.apk", "split_game.config.pvrtc.apk"};
    // mali keeps OpenGL ES 3.2 but only the ETC1 extension, so at the base level it gets etc2, and
    // the game module gets etc1_rgb8.
    DeviceSpec mali = adreno();
    mali.glExtensions = {"GL_OES_compressed_ETC1_RGB8_texture"};
    // old drops to 0x20000 with ETC1 only. The base level has no ETC1 split, so it takes
    // other_tcf, while the game module still takes etc1_rgb8.
    DeviceSpec old = mali;
    old.glEsVersion = 0x20000;
    // The names in the bundle, the device, and the APKs expected back in that order.
    struct {
        Strings entries;
        DeviceSpec device;
        Strings apks;
    } cases[] = {
        {textures, adreno(), {"base.apk", "split_config.astc.apk", "split_game.apk", "split_game.config.etc1_rgb8.apk"}},
        {textures, mali, {"base.apk", "split_config.etc2.apk", "split_game.apk", "split_game.config.etc1_rgb8.apk"}},
        {textures, old, {"base.apk", "split_config.other_tcf.apk", "split_game.apk", "split_game.config.etc1_rgb8.apk"}},
        // Graphics unknown: the fallback, and a module without one gets no texture split.
        {textures, device({"x86"}, 30, {"de"}, 480), {"base.apk", "split_config.other_tcf.apk", "split_game.apk"}},
        {{"base.apk", "split_config.tier_0.apk", "split_config.tier_1.apk", "split_config.tier_2.apk"}, adreno(),
         {"base.apk", "split_config.tier_0.apk"}},
        {{"base.apk", "split_config.tier_2.apk", "split_config.astc.apk"}, adreno(),
         {"base.apk", "split_config.tier_2.apk", "split_config.astc.apk"}},
        // One split of a kind nothing here knows is the one the app needs.
        {{"base.apk", "split_config.latam.apk", "split_config.de.apk"}, adreno(),
         {"base.apk", "split_config.latam.apk", "split_config.de.apk"}},
    };
    // In every case the choice succeeds, and the leftOut list stays empty. This includes the
    // single split of an unknown kind, latam, which is kept.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseByNames(c.entries, c.device);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks) << ::testing::PrintToString(c.entries);
        EXPECT_TRUE(choice.value.leftOut.empty());
    }
}

// Unlike the single latam split above, two splits of an unknown kind are both dropped. They are
// reported as one leftOut line naming both. The known language split, de, is still chosen.
TEST(ChooseByNames, NamesTheSplitsItCannotChooseAmong) {
    Result<BundleChoice> choice = chooseByNames({"base.apk", "split_config.latam.apk", "split_config.europe.apk",
                                                 "split_config.de.apk"},
                                                adreno());
    EXPECT_EQ(choice.value.apks, (Strings{"base.apk", "split_config.de.apk"}));
    EXPECT_EQ(choice.value.leftOut,
              Strings{"split_config.latam.apk, split_config.europe.apk (nothing tells which of them the device needs)"});
}

// Archives as they are found: names in any case, macOS's additions, folders.
TEST(ChooseApks, TakesWildLayoutsByTheirNames) {
    // Any read fails, so a choice that tried to read an entry would carry a failure. These layouts
    // must therefore be chosen by names alone.
    EntryReader nothing = [](const std::string& entry) -> Result<std::string> { return {{}, "unread " + entry}; };
    // The entries of each archive and the APKs expected from it.
    struct {
        Strings entries;
        Strings apks;
    } cases[] = {
        {{"base.apk", "__MACOSX/", "__MACOSX/._base.apk", "__MACOSX/._split_config.de.apk", "split_config.de.apk",
          "._split_config.fr.apk"},
         {"base.apk", "split_config.de.apk"}},
        {{"App/Base.apk", "App/Split_Config.ARM64_V8A.apk", "App/split_config.X86.apk", "App\\__MACOSX\\._Base.apk",
          "App/"},
         {"App/Base.apk", "App/Split_Config.ARM64_V8A.apk"}},
        {{"Base.APK", "split_config.atc.apk", "split_config.astc.apk", "split_config.DE.apk"},
         {"Base.APK", "split_config.astc.apk", "split_config.DE.apk"}},
    };
    // In the cases, entries under __MACOSX (with either separator), files starting with "._" and
    // folder entries ending in '/' are ignored. Names match without regard to case. The x86 split
    // is dropped for an arm device, and astc is taken over atc.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseApks(c.entries, nothing, adreno());
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks) << ::testing::PrintToString(c.entries);
    }
}

// Each entry list must fail with exactly its message and yield no APKs. The ABI messages join the
// app's ABIs and the device's with ", ". The fifth case refuses even though the base has arm64,
// because the camera module has native code for x86 only. Base names match without regard to case,
// so Base.apk and base.APK count as two bases.
TEST(ChooseByNames, RefusesWithAPlainReason) {
    // Two ARM ABIs, so both x86 cases find no native code the device can run.
    const DeviceSpec phone = device({"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 480);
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
        {{"Base.apk", "base.APK"},
         "The bundle holds two base APKs (Base.apk and base.APK); it cannot tell which one is the app."},
    };
    // No case here reaches a successful choice.
    for (const auto& c : cases) {
        Result<BundleChoice> choice = chooseByNames(c.entries, phone);
        EXPECT_EQ(choice.failure, c.error);
        EXPECT_TRUE(choice.value.apks.empty()) << c.error;
    }
}

// No app is made of a thousand APKs; the siblings of each split are its
// alternatives, so more would cost work and memory by their square.
TEST(ChooseByNames, RefusesMoreApksThanAnyAppIsMadeOf) {
    // A single-ABI phone is enough, since the numbered splits carry no ABI.
    const DeviceSpec phone = device({"arm64-v8a"}, 33, {"de"}, 480);
    // 1000 entries is the limit and is accepted; 1001 and 3000 are refused.
    for (size_t count : {1000, 1001, 3000}) {
        Strings entries{"base.apk"};
        // Each split_mN.apk is a feature module of its own with no configs, so when accepted every
        // one is kept.
        for (size_t i = 1; i < count; ++i) entries.push_back("split_m" + std::to_string(i) + ".apk");
        Result<BundleChoice> choice = chooseByNames(entries, phone);
        // At the limit all 1000 APKs come back: the base and 999 modules.
        if (count == 1000) {
            EXPECT_EQ(choice.value.apks.size(), 1000u);
            continue;
        }
        // The message echoes the listed count and the limit of 1000.
        EXPECT_EQ(choice.failure, "The bundle lists " + std::to_string(count) +
                                      " APKs, more than any app is made of (1000 at most), so it is refused.");
    }
}

// The kind is decided by which root entry exists. toc.pb is read before manifest.json; SAI
// metadata and info.json lead to choosing by names with no read at all.
TEST(ChooseApks, TellsTheKindOfBundleByItsRootEntries) {
    // 440 dpi and German; only the base module appears in these bundles.
    const DeviceSpec phone = device({"arm64-v8a", "armeabi-v7a"}, 33, {"de"}, 440);
    // A table of contents with one module, base, whose APK is splits/base-master.apk.
    std::string tocBytes = toc::result({toc::variant(
        "", {toc::apkSet("base", 1, {toc::splitApk("splits/base-master.apk", "", true)})})});
    // The entries the reader can serve. manifest.json names app.apk as the base rather than
    // base.apk.
    std::map<std::string, std::string> files{
        {"toc.pb", tocBytes},
        {"manifest.json", R"({"split_apks": [{"file": "app.apk", "id": "base"}]})"},
    };
    // Every entry the reader is asked for, in order, so each case can check which file decided the
    // kind.
    Strings read;
    // Serves from files, recording the request first. For a missing entry it returns no value with
    // a reason.
    EntryReader reader = [&](const std::string& entry) -> Result<std::string> {
        read.push_back(entry);
        auto found = files.find(entry);
        if (found == files.end()) return {{}, "Could not read " + entry + " from the bundle."};
        return {found->second};
    };
    // The entries, the APKs expected, and the entries expected to be read.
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
    // With toc.pb present, only toc.pb is read, and its APK wins over app.apk. manifest.json alone
    // picks app.apk over base.apk. A toc.pb in a subfolder, or followed by a backslash, is not a
    // root entry, so names decide.
    for (const auto& c : cases) {
        // read is shared across cases, so it must be emptied before each one.
        read.clear();
        Result<BundleChoice> choice = chooseApks(c.entries, reader, phone);
        EXPECT_EQ(choice.failure, std::nullopt);
        EXPECT_EQ(choice.value.apks, c.apks);
        EXPECT_EQ(read, c.read);
    }
    // The reader's reason is the choice's.
    files.erase("toc.pb");
    // toc.pb is still listed as an entry, so the choice takes the table-of-contents path and tries
    // to read it.
    Result<BundleChoice> choice = chooseApks({"toc.pb", "splits/base-master.apk"}, reader, phone);
    EXPECT_EQ(choice.failure, "Could not read toc.pb from the bundle.");
    EXPECT_TRUE(choice.value.apks.empty());
}

}  // namespace
