// AndroidManifest.xml from strangers: damaged bytes are refused with a
// reason, never read past; element depths grow one level at a time; every
// text that can reach the console (the manifest's facts, and the sentences
// built from them and from adb's answer) is free of control characters.
// The same bytes, cut into lines, stand for an APK's entry names and for
// adb's output.
#include <algorithm>
#include <string>
#include <vector>

#include "bundles/apk_manifest.h"
#include "bundles/binary_xml.h"
#include "check.h"
#include "installer/install_failures.h"

namespace {

bool printable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);

    BinaryXml xml;
    bool read = !readBinaryXml(bytes, xml);
    int previous = -1;
    for (const XmlElement& element : xml.elements) {
        CHECK(element.depth >= 0 && element.depth <= previous + 1);
        previous = element.depth;
        xml.string(element.name);
        for (const XmlAttribute& attribute : element.attributes) {
            xml.string(attribute.ns);
            xml.string(attribute.name);
            xml.string(attribute.rawValue);
            xml.string(attribute.data);
        }
    }

    ApkManifest manifest;
    auto problem = readApkManifest(bytes, manifest);
    CHECK(!problem || !problem->empty());
    CHECK(read || problem);
    CHECK(manifest.packageName.empty() || isPackageName(manifest.packageName));
    CHECK(printable(manifest.versionName) && printable(manifest.split));
    CHECK(printable(manifest.minSdk.codename) && printable(manifest.targetSdk.codename));
    CHECK(manifest.minSdk.codename.empty() || manifest.minSdk.api == 0);

    std::vector<std::string> entries = lines(bytes);
    std::vector<std::string> abis = nativeAbis(entries);
    for (size_t i = 0; i < abis.size(); ++i) {
        CHECK(!abis[i].empty() && printable(abis[i]));
        CHECK(std::find(abis.begin() + i + 1, abis.end(), abis[i]) == abis.end());
    }

    InstallFailure failure = findInstallFailure(bytes);
    CHECK(bytes.find(failure.code) != std::string::npos);
    CHECK(bytes.find(failure.detail) != std::string::npos);
    CHECK(failure.detail.find('\n') == std::string::npos);
    InstallFacts facts;
    if (!problem) facts.apk = manifest;
    facts.apkAbis = abis;
    facts.apkBytes = size;
    facts.phoneApi = static_cast<int>(size % 40);
    facts.downgradeGiven = size % 2;
    facts.replaceOffered = facts.bypassOffered = size % 3;
    std::string sentence = explainInstallFailure(failure, facts);
    CHECK(printable(sentence));
    return 0;
}
