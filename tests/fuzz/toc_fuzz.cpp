// toc.pb: damaged bytes are refused with a reason, never read past. A choice
// either refuses with nothing chosen, or names entries that the toc names,
// each once, the base APK (or a standalone APK) first.
#include <algorithm>
#include <string>
#include <vector>

#include "check.h"
#include "bundles/choice.h"
#include "bundles/toc_reader.h"

namespace {

// The archive's entries match toc paths with '\' and '/' alike.
std::string slashed(std::string path) {
    // Lets a toc path and an archive path compare equal whichever separator each uses, e.g.
    // "splits\base.apk" and "splits/base.apk" both become "splits/base.apk".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // toc.value is walked below whether or not reading failed, so the checks hold for whatever it
    // holds.
    Result<Toc> toc = readToc(bytes);
    bool read = !toc.failure;
    // A refusal must always carry a non-empty reason.
    CHECK(read || !toc.failure->empty());

    // chooseFromToc gets the archive's entry list, which holds toc.pb itself; firsts gathers the
    // paths allowed to lead a choice.
    std::vector<std::string> entries{"toc.pb"}, firsts;
    for (const auto& variant : toc.value.variants) {
        for (const auto& module : variant.modules) {
            for (const auto& apk : module.apks) {
                entries.push_back(apk.path);
                // The base APK is the master split of the module named "base"; a standalone APK
                // may lead as well.
                bool base = apk.kind == TocApkKind::Split && apk.isMasterSplit && module.name == "base";
                if (base || apk.kind == TocApkKind::Standalone) firsts.push_back(slashed(apk.path));
            }
        }
    }
    for (const auto& pack : toc.value.assetPacks) {
        for (const auto& apk : pack.apks) entries.push_back(apk.path);
    }
    DeviceSpec phone;
    phone.abis = {"arm64-v8a", "armeabi-v7a", "armeabi"};
    phone.sdk = 33;
    phone.languages = {"de", "en"};
    phone.density = 440;
    phone.features = {"android.hardware.camera", "android.hardware.nfc"};
    phone.glEsVersion = 0x30002;
    phone.glExtensions = {"GL_KHR_texture_compression_astc_ldr", "GL_OES_compressed_ETC1_RGB8_texture"};
    DeviceSpec old;
    old.abis = {"x86"};
    old.sdk = 19;
    // A full modern phone, an old x86 one at SDK 19, and an empty spec, so that choices are tried
    // where little or nothing matches.
    const DeviceSpec devices[] = {phone, old, DeviceSpec{}};
    for (const auto& device : devices) {
        Result<BundleChoice> choice = chooseFromToc(bytes, entries, device);
        const std::vector<std::string>& apks = choice.value.apks;
        // Failure and an empty list go together: either a refusal with nothing chosen, or success
        // with at least one APK.
        CHECK(!choice.failure != apks.empty());
        // Bytes that fail to read must never yield a choice.
        CHECK(read || choice.failure);
        CHECK(choice.value.expansions.empty());
        if (apks.empty()) continue;
        // Compared slashed, as firsts was built.
        CHECK(std::find(firsts.begin(), firsts.end(), slashed(apks.front())) != firsts.end());
        for (size_t i = 0; i < apks.size(); ++i) {
            // Each chosen APK must match an entry exactly as spelled, and appear only once.
            CHECK(std::find(entries.begin(), entries.end(), apks[i]) != entries.end());
            CHECK(std::find(apks.begin() + i + 1, apks.end(), apks[i]) == apks.end());
        }
    }
    return 0;
}
