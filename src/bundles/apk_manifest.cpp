#include "apk_manifest.h"

#include <algorithm>

#include "binary_xml.h"
#include "util/text.h"

namespace {

constexpr std::string_view kAndroidNamespace = "http://schemas.android.com/apk/res/android";

// Resource ids of the android: attributes read here.
enum AttributeId : uint32_t {
    kMinSdkVersion = 0x0101020C,
    kVersionCode = 0x0101021B,
    kVersionName = 0x0101021C,
    kTargetSdkVersion = 0x01010270,
    kTestOnly = 0x01010272,
    kIsFeatureSplit = 0x0101055B,
    kVersionCodeMajor = 0x01010576,
};

constexpr size_t kMaxPrintedCharacters = 100;
constexpr size_t kMaxAbis = 16;

// An android: attribute is known by its resource id, as the full parser knows
// it; one without an id by its name (an obfuscated manifest may carry odd or
// empty names beside the right ids, or a right name beside a wrong id).
const XmlAttribute* androidAttribute(const BinaryXml& xml, const XmlElement& element, uint32_t id,
                                     std::string_view name) {
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.resourceId == id) return &attribute;
    }
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.resourceId == 0 && xml.string(attribute.ns) == kAndroidNamespace &&
            xml.string(attribute.name) == name) {
            return &attribute;
        }
    }
    return nullptr;
}

// package, split: no namespace, no resource id.
const XmlAttribute* plainAttribute(const BinaryXml& xml, const XmlElement& element, std::string_view name) {
    for (const XmlAttribute& attribute : element.attributes) {
        if (attribute.resourceId == 0 && xml.string(attribute.ns).empty() && xml.string(attribute.name) == name) {
            return &attribute;
        }
    }
    return nullptr;
}

bool isInteger(const XmlAttribute& attribute) {
    return attribute.type >= kXmlIntFirst && attribute.type <= kXmlIntLast;
}

// Integer and boolean values count only when typed as integers.
uint32_t integer(const XmlAttribute* attribute) { return attribute && isInteger(*attribute) ? attribute->data : 0; }

std::string hex8(uint32_t value) {
    const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 28; shift >= 0; shift -= 4) text += digits[value >> shift & 0xF];
    return text;
}

// A value as text: a string, a number in decimal, a reference as "@0x...".
std::string text(const BinaryXml& xml, const XmlAttribute* attribute) {
    if (!attribute) return "";
    if (attribute->type == kXmlString) return xml.string(attribute->data);
    if (attribute->type == kXmlReference) return "@0x" + hex8(attribute->data);
    if (isInteger(*attribute)) return std::to_string(static_cast<int32_t>(attribute->data));
    return xml.string(attribute->rawValue);
}

bool isNamePart(std::string_view part) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (part.empty() || !letter(part[0])) return false;
    return std::all_of(part.begin(), part.end(), [&](char c) { return letter(c) || digit(c) || c == '_'; });
}

// Parts of a letter then letters, digits or '_', split at dots.
size_t namePartCount(std::string_view name) {
    size_t parts = 0;
    for (size_t start = 0;; ++parts) {
        size_t dot = name.find('.', start);
        if (!isNamePart(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) return 0;
        if (dot == std::string_view::npos) return parts + 1;
        start = dot + 1;
    }
}

// Decimal digits with an optional sign, within int.
std::optional<int> decimal(std::string_view text) {
    size_t at = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    if (at == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        value = value * 10 + (text[at] - '0');
        if (value > 0x80000000LL) return std::nullopt;
    }
    if (text[0] == '-') value = -value;
    if (value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int>(value);
}

// A number is an API level; anything else names a preview.
SdkLevel sdkLevel(const std::string& text) {
    if (auto api = decimal(text)) return {*api, ""};
    return {0, printable(text, kMaxPrintedCharacters)};
}

}  // namespace

bool isPackageName(std::string_view name) { return namePartCount(name) >= 2; }

Failure readApkManifest(std::string_view bytes, ApkManifest& manifest) {
    manifest = {};
    BinaryXml xml;
    if (auto problem = readBinaryXml(bytes, xml)) return problem;
    if (xml.elements.empty() || xml.string(xml.elements[0].name) != "manifest") {
        return "its first element is not <manifest>";
    }
    const XmlElement& root = xml.elements[0];
    std::string package = text(xml, plainAttribute(xml, root, "package"));
    if (isPackageName(package)) manifest.packageName = package;
    std::string split = text(xml, plainAttribute(xml, root, "split"));
    if (namePartCount(split) > 0) manifest.split = split;
    uint64_t major = integer(androidAttribute(xml, root, kVersionCodeMajor, "versionCodeMajor"));
    uint32_t minor = integer(androidAttribute(xml, root, kVersionCode, "versionCode"));
    manifest.versionCode = static_cast<int64_t>(major << 32 | minor);
    manifest.versionName =
        printable(text(xml, androidAttribute(xml, root, kVersionName, "versionName")), kMaxPrintedCharacters);
    manifest.isFeatureSplit = integer(androidAttribute(xml, root, kIsFeatureSplit, "isFeatureSplit")) != 0;

    // Only direct children of <manifest> count; of two, the later.
    const XmlElement* usesSdk = nullptr;
    const XmlElement* application = nullptr;
    for (size_t i = 1; i < xml.elements.size() && xml.elements[i].depth > root.depth; ++i) {
        const XmlElement& child = xml.elements[i];
        if (child.depth != root.depth + 1) continue;
        const std::string& name = xml.string(child.name);
        if (name == "uses-sdk") usesSdk = &child;
        if (name == "application") application = &child;
    }
    if (usesSdk) {
        std::string min = text(xml, androidAttribute(xml, *usesSdk, kMinSdkVersion, "minSdkVersion"));
        std::string target = text(xml, androidAttribute(xml, *usesSdk, kTargetSdkVersion, "targetSdkVersion"));
        if (!min.empty()) manifest.minSdk = sdkLevel(min);
        manifest.targetSdk = target.empty() ? manifest.minSdk : sdkLevel(target);
    } else {
        manifest.targetSdk = manifest.minSdk;
    }
    if (application) manifest.testOnly = integer(androidAttribute(xml, *application, kTestOnly, "testOnly")) != 0;
    return std::nullopt;
}

std::vector<std::string> nativeAbis(const std::vector<std::string>& entryNames) {
    std::vector<std::string> abis;
    for (std::string entry : entryNames) {
        // 7-Zip lists paths with '\' on Windows.
        std::replace(entry.begin(), entry.end(), '\\', '/');
        // lib/<abi>/<name>.so, the only place the phone looks for native code.
        if (entry.rfind("lib/", 0) != 0) continue;
        size_t slash = entry.find('/', 4);
        if (slash == std::string::npos || entry.find('/', slash + 1) != std::string::npos) continue;
        std::string abi = entry.substr(4, slash - 4), file = entry.substr(slash + 1);
        bool abiName = !abi.empty() && abi.size() <= 32 && std::all_of(abi.begin(), abi.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        });
        bool library = file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0;
        if (abiName && library && std::find(abis.begin(), abis.end(), abi) == abis.end()) abis.push_back(abi);
        if (abis.size() == kMaxAbis) break;
    }
    return abis;
}
