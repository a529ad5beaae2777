#include "device_props.h"

#include <map>
#include <vector>

#include "util/text.h"

namespace {

std::string trimmed(const std::string& text) {
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return "";
    size_t to = text.find_last_not_of(" \t\r\n");
    return text.substr(from, to - from + 1);
}

// Each line of a command's output, without blanks at either end.
std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> lines = linesOf(text);
    for (std::string& line : lines) line = trimmed(line);
    return lines;
}

// The pieces of text between the separators; empty pieces left out.
std::vector<std::string> piecesOf(const std::string& text, const char* separators) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool startsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// "[key]: [value]" lines; anything else (a value spread over several lines,
// a warning from adb) is passed over.
std::map<std::string, std::string> propertiesOf(const std::string& text) {
    std::map<std::string, std::string> properties;
    for (const std::string& line : trimmedLines(text)) {
        size_t keyEnd = line.find("]: [");
        if (line.size() < 6 || line.front() != '[' || line.back() != ']' || keyEnd == std::string::npos) continue;
        properties[line.substr(1, keyEnd - 1)] = line.substr(keyEnd + 4, line.size() - keyEnd - 5);
    }
    return properties;
}

// A whole decimal number, or 0.
int numberOf(const std::string& text) {
    std::string digits = trimmed(text);
    if (digits.empty() || digits.size() > 9) return 0;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "0x30002" -> 0x30002; 0 for anything else.
int hexNumberOf(const std::string& text) {
    if (text.size() < 3 || text.size() > 9 || (text.compare(0, 2, "0x") != 0 && text.compare(0, 2, "0X") != 0))
        return 0;
    int value = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return 0;
        value = value * 16 + digit;
    }
    return value;
}

// Each value once; an empty one (the property is not set) not at all.
void addIfGiven(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty()) addIfAbsent(list, item);
}

std::string property(const std::map<std::string, std::string>& properties, const char* key) {
    auto found = properties.find(key);
    return found == properties.end() ? "" : trimmed(found->second);
}

// The value of the first line that starts with label ("abi:"), trimmed.
std::string labelled(const std::string& text, const char* label) {
    for (const std::string& line : trimmedLines(text)) {
        if (startsWith(line, label)) return trimmed(line.substr(std::string(label).size()));
    }
    return "";
}

std::vector<std::string> abisOf(const std::string& amOutput, const std::map<std::string, std::string>& properties) {
    std::vector<std::string> abis;
    std::string listed = labelled(amOutput, "abi:");
    if (listed.empty()) listed = property(properties, "ro.product.cpu.abilist");
    for (const std::string& abi : piecesOf(listed, ",")) addIfGiven(abis, trimmed(abi));
    if (abis.empty()) {
        addIfGiven(abis, property(properties, "ro.product.cpu.abi"));
        addIfGiven(abis, property(properties, "ro.product.cpu.abi2"));
    }
    return abis;
}

bool isLanguage(const std::string& text) {
    if (text.size() < 2 || text.size() > 3) return false;
    for (char c : lowerCase(text)) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

std::vector<std::string> languagesOf(const DeviceAnswers& answers,
                                     const std::map<std::string, std::string>& properties) {
    std::vector<std::string> languages = languagesFromConfig(answers.activityConfig);
    if (languages.empty()) {
        for (const std::string& locale : piecesOf(trimmed(answers.systemLocales), ",")) {
            std::string language = languageOf(locale);
            if (isLanguage(language)) addIfAbsent(languages, language);
        }
    }
    // The one locale the properties hold: the user's, else the factory's.
    for (const char* key : {"persist.sys.locale", "ro.product.locale", "ro.product.locale.language"}) {
        if (!languages.empty()) break;
        addIfGiven(languages, languageOf(property(properties, key)));
    }
    if (languages.empty()) languages.push_back("en");
    return languages;
}

void readFeatures(const std::string& pmOutput, DeviceSpec& device) {
    for (const std::string& line : trimmedLines(pmOutput)) {
        if (!startsWith(line, "feature:")) continue;
        std::string feature = line.substr(8);
        size_t equals = feature.find('=');
        std::string name = feature.substr(0, equals);
        if (name == "reqGlEsVersion" && equals != std::string::npos) {
            device.glEsVersion = hexNumberOf(feature.substr(equals + 1));
        } else if (!name.empty()) {
            addIfAbsent(device.features, name);
        }
    }
}

// After "SurfaceFlinger global state:", the line that follows the first
// line starting "GLES:" lists the extensions.
std::vector<std::string> glExtensionsOf(const std::string& dumpsysOutput) {
    std::vector<std::string> lines = trimmedLines(dumpsysOutput);
    size_t at = 0;
    while (at < lines.size() && !startsWith(lines[at], "SurfaceFlinger global state:")) ++at;
    while (at < lines.size() && !startsWith(lines[at], "GLES:")) ++at;
    if (at + 1 >= lines.size()) return {};
    return piecesOf(lines[at + 1], " \t");
}

}  // namespace

std::string languageOf(const std::string& locale) {
    std::string language = trimmed(locale);
    language = lowerCase(language.substr(0, language.find_first_of("-_")));
    if (language == "iw") return "he";
    if (language == "in") return "id";
    if (language == "ji") return "yi";
    return language;
}

std::vector<std::string> languagesFromConfig(const std::string& amOutput) {
    // The locales come after the mcc and mnc qualifiers and before the
    // layout direction, joined by commas: en-rUS,fr,b+sr+Latn+RS.
    std::vector<std::string> qualifiers = piecesOf(labelled(amOutput, "config:"), "-");
    size_t at = 0;
    while (at < qualifiers.size() && (startsWith(qualifiers[at], "mcc") || startsWith(qualifiers[at], "mnc"))) ++at;
    std::string localeList;
    for (; at < qualifiers.size(); ++at) {
        if (qualifiers[at] == "ldltr" || qualifiers[at] == "ldrtl") break;
        localeList += (localeList.empty() ? "" : "-") + qualifiers[at];
    }
    std::vector<std::string> languages;
    if (at == qualifiers.size()) return languages;  // no layout direction: not a configuration we can read
    for (const std::string& locale : piecesOf(localeList, ",")) {
        std::vector<std::string> parts = piecesOf(locale, startsWith(locale, "b+") ? "+" : "-");
        std::string language = parts.empty() ? "" : parts[startsWith(locale, "b+") && parts.size() > 1 ? 1 : 0];
        if (isLanguage(language)) addIfAbsent(languages, languageOf(language));
    }
    return languages;
}

DeviceSpec describeDevice(const DeviceAnswers& answers) {
    auto properties = propertiesOf(answers.properties);
    DeviceSpec device;
    device.abis = abisOf(answers.activityConfig, properties);

    device.sdk = numberOf(property(properties, "ro.build.version.sdk"));
    std::string codename = property(properties, "ro.build.version.codename");
    if (device.sdk > 0 && !codename.empty() && codename != "REL") ++device.sdk;

    device.languages = languagesOf(answers, properties);

    device.density = numberOf(property(properties, "ro.sf.lcd_density"));
    if (device.density == 0) device.density = numberOf(property(properties, "qemu.sf.lcd_density"));
    if (device.density == 0) device.density = densityFromWm(answers.wmDensity);

    readFeatures(answers.features, device);
    device.glExtensions = glExtensionsOf(answers.surfaceFlinger);
    return device;
}

int densityFromWm(const std::string& wmOutput) {
    int physical = 0;
    int overridden = 0;
    for (const std::string& line : trimmedLines(wmOutput)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string label = trimmed(line.substr(0, colon));
        int value = numberOf(line.substr(colon + 1));
        if (label == "Physical density") physical = value;
        if (label == "Override density") overridden = value;
    }
    return overridden != 0 ? overridden : physical;
}
