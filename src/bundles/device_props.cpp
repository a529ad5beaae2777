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

// Each value once; an empty one (the property is not set) not at all.
void addIfGiven(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty()) addIfAbsent(list, item);
}

std::string property(const std::map<std::string, std::string>& properties, const char* key) {
    auto found = properties.find(key);
    return found == properties.end() ? "" : trimmed(found->second);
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

DeviceSpec deviceSpecFromProps(const std::string& getpropOutput) {
    auto properties = propertiesOf(getpropOutput);
    DeviceSpec device;

    std::string abiList = property(properties, "ro.product.cpu.abilist");
    size_t start = 0;
    while (start <= abiList.size()) {
        size_t comma = abiList.find(',', start);
        if (comma == std::string::npos) comma = abiList.size();
        addIfGiven(device.abis, trimmed(abiList.substr(start, comma - start)));
        start = comma + 1;
    }
    if (device.abis.empty()) {
        addIfGiven(device.abis, property(properties, "ro.product.cpu.abi"));
        addIfGiven(device.abis, property(properties, "ro.product.cpu.abi2"));
    }

    device.sdk = numberOf(property(properties, "ro.build.version.sdk"));

    for (const char* key : {"persist.sys.locale", "ro.product.locale", "ro.product.locale.language"})
        addIfGiven(device.languages, languageOf(property(properties, key)));

    device.density = numberOf(property(properties, "ro.sf.lcd_density"));
    if (device.density == 0) device.density = numberOf(property(properties, "qemu.sf.lcd_density"));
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
