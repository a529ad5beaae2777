// toc.pb: damaged bytes are refused with a reason, never read past. A choice
// either refuses with nothing chosen, or names entries that the toc names,
// each once, the base APK (or a standalone APK) first.
#include <algorithm>
#include <string>
#include <vector>

#include "check.h"
#include "installer/bundle_choice.h"
#include "installer/toc_reader.h"

namespace {

// The archive's entries match toc paths with '\' and '/' alike.
std::string slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Toc toc;
    std::string problem;
    bool read = readToc(bytes, toc, problem);
    CHECK(read == problem.empty());

    std::vector<std::string> entries{"toc.pb"}, firsts;
    for (const auto& variant : toc.variants) {
        for (const auto& module : variant.modules) {
            for (const auto& apk : module.apks) {
                entries.push_back(apk.path);
                bool base = apk.kind == TocApkKind::Split && apk.isMasterSplit && module.name == "base";
                if (base || apk.kind == TocApkKind::Standalone) firsts.push_back(slashed(apk.path));
            }
        }
    }
    const DeviceSpec devices[] = {
        {{"arm64-v8a", "armeabi-v7a", "armeabi"}, 33, {"de", "en"}, 440},
        {{"x86"}, 19, {}, 0},
        {{}, 0, {}, 0},
    };
    for (const auto& device : devices) {
        BundleChoice choice = chooseFromToc(bytes, entries, device);
        CHECK(choice.error.empty() != choice.apks.empty());
        CHECK(read || !choice.error.empty());
        CHECK(choice.expansions.empty());
        if (choice.apks.empty()) continue;
        CHECK(std::find(firsts.begin(), firsts.end(), slashed(choice.apks.front())) != firsts.end());
        for (size_t i = 0; i < choice.apks.size(); ++i) {
            CHECK(std::find(entries.begin(), entries.end(), choice.apks[i]) != entries.end());
            CHECK(std::find(choice.apks.begin() + i + 1, choice.apks.end(), choice.apks[i]) == choice.apks.end());
        }
    }
    return 0;
}
