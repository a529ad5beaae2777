/*
 * Builds a DeviceSpec from the text that device commands answered, held in DeviceAnswers. The
 * property lines are parsed once into a map; the ABIs, the SDK level, the languages and the
 * density are then each taken from a first source, with further sources tried while the result is
 * still empty or 0. Features and GL extensions are read from their own outputs. Listed keeps items
 * once each, in order, and drops a whole list that grows past kMostListed, so an overlong answer
 * counts as no answer.
 */
#include "device_props.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "util/text.h"

namespace {

// A phone lists a few hundred features and GL extensions, a few ABIs and
// locales. A list of more items (each counted once) counts as one the
// device could not give.
constexpr size_t kMostListed = 4096;

// The items in order, each once; none when there are too many.
class Listed {
public:
    // Empty and repeated items are skipped before the count is checked, so 5000 copies of one ABI
    // keep just one. A new item arriving when 4096 are already kept clears the list, and every add
    // after that is ignored.
    void add(const std::string& item) {
        if (item.empty() || tooMany_ || !seen_.insert(item).second) return;
        tooMany_ = items_.size() == kMostListed;
        if (tooMany_) items_.clear();
        else items_.push_back(item);
    }
    const std::vector<std::string>& items() const { return items_; }
    bool tooMany() const { return tooMany_; }

private:
    std::vector<std::string> items_;
    std::set<std::string> seen_;
    bool tooMany_ = false;
};

std::string trimmed(const std::string& text) {
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return "";
    size_t to = text.find_last_not_of(" \t\r\n");
    return text.substr(from, to - from + 1);
}

// Each line of a command's output, without blanks at either end.
void eachTrimmedLine(const std::string& text, const std::function<void(const std::string& line)>& onLine) {
    eachLineOf(text, [&](std::string_view line) { onLine(trimmed(std::string(line))); });
}

// Hands on the pieces of text between the separators; empty pieces left out.
void eachPiece(const std::string& text, const char* separators, const std::function<void(std::string)>& onPiece) {
    // start moves one past each separator. A separator at the end leaves start equal to the size,
    // which adds nothing and then ends the loop; "a,,b" yields "a" and "b".
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) onPiece(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> piecesOf(const std::string& text, const char* separators) {
    std::vector<std::string> pieces;
    eachPiece(text, separators, [&](std::string piece) { pieces.push_back(std::move(piece)); });
    return pieces;
}

// "[key]: [value]" lines; anything else (a value spread over several lines,
// a warning from adb) is passed over.
std::map<std::string, std::string> propertiesOf(const std::string& text) {
    std::map<std::string, std::string> properties;
    eachTrimmedLine(text, [&](const std::string& line) {
        size_t keyEnd = line.find("]: [");
        // "[ro.build.version.sdk]: [34]" gives the key ro.build.version.sdk and the value 34; the
        // 5 in the length drops the "]: [" and the closing ']'.
        if (line.size() < 6 || line.front() != '[' || line.back() != ']' || keyEnd == std::string::npos) return;
        properties[line.substr(1, keyEnd - 1)] = line.substr(keyEnd + 4, line.size() - keyEnd - 5);
    });
    return properties;
}

// A whole decimal number, or 0.
int numberOf(const std::string& text) {
    std::string digits = trimmed(text);
    // At most 9 digits, so the value stays below 10^9 and fits in an int; a sign, a space inside
    // or a dot gives 0.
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
    // "0x" and at most 7 hex digits, so the value is at most 0xFFFFFFF and fits in an int.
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

std::string property(const std::map<std::string, std::string>& properties, const char* key) {
    auto found = properties.find(key);
    return found == properties.end() ? "" : trimmed(found->second);
}

// The value of the first line that starts with label ("abi:"), trimmed.
std::string labelled(const std::string& text, const char* label) {
    std::string value;
    bool found = false;
    eachTrimmedLine(text, [&](const std::string& line) {
        if (found || !startsWith(line, label)) return;
        value = trimmed(line.substr(std::string(label).size()));
        found = true;
    });
    return value;
}

// The ABIs of a list "a,b,c"; none when it lists too many.
std::vector<std::string> abiList(const std::string& listed) {
    Listed abis;
    eachPiece(listed, ",", [&](const std::string& abi) { abis.add(trimmed(abi)); });
    return abis.items();
}

std::vector<std::string> abisOf(const std::string& amOutput, const std::map<std::string, std::string>& properties) {
    // The first non-empty source wins: the "abi:" line of the am output, then the abilist
    // property, then the two single-ABI properties.
    std::vector<std::string> abis = abiList(labelled(amOutput, "abi:"));
    if (abis.empty()) abis = abiList(property(properties, "ro.product.cpu.abilist"));
    if (abis.empty()) {
        Listed single;
        single.add(property(properties, "ro.product.cpu.abi"));
        single.add(property(properties, "ro.product.cpu.abi2"));
        abis = single.items();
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
    // Languages come from the configuration line first, then from the system locales, each checked
    // to be two or three letters.
    std::vector<std::string> languages = languagesFromConfig(answers.activityConfig);
    if (languages.empty()) {
        Listed listed;
        eachPiece(trimmed(answers.systemLocales), ",", [&](const std::string& locale) {
            std::string language = languageOf(locale);
            if (isLanguage(language)) listed.add(language);
        });
        languages = listed.items();
    }
    // The one locale the properties hold: the user's, else the factory's.
    for (const char* key : {"persist.sys.locale", "ro.product.locale", "ro.product.locale.language"}) {
        std::string language = languageOf(property(properties, key));
        // Only the first key with a language counts, and only when both earlier sources gave none.
        if (languages.empty() && !language.empty()) languages.push_back(language);
    }
    // "en" is the last resort, so the list is never empty.
    if (languages.empty()) languages.push_back("en");
    return languages;
}

// The features and the OpenGL ES version; neither from a list of too many.
void readFeatures(const std::string& pmOutput, DeviceSpec& device) {
    int glEsVersion = 0;
    Listed features;
    eachTrimmedLine(pmOutput, [&](const std::string& line) {
        if (!startsWith(line, "feature:")) return;
        std::string feature = line.substr(8);
        size_t equals = feature.find('=');
        // The name is the part before '='. Only "reqGlEsVersion" with a value sets the version:
        // "feature:reqGlEsVersion=0x30002" gives 0x30002, which is 196610.
        std::string name = feature.substr(0, equals);
        if (name == "reqGlEsVersion" && equals != std::string::npos)
            glEsVersion = hexNumberOf(feature.substr(equals + 1));
        else
            features.add(name);
    });
    // Too many features leaves both the features and the GL version unset.
    if (features.tooMany()) return;
    device.features.insert(features.items().begin(), features.items().end());
    device.glEsVersion = glEsVersion;
}

// After "SurfaceFlinger global state:", the line that follows the first
// line starting "GLES:" lists the extensions.
std::set<std::string> glExtensionsOf(const std::string& dumpsysOutput) {
    enum { kBeforeState, kBeforeGles, kExtensions, kDone } at = kBeforeState;
    Listed extensions;
    eachTrimmedLine(dumpsysOutput, [&](const std::string& line) {
        if (at == kBeforeState && startsWith(line, "SurfaceFlinger global state:")) at = kBeforeGles;
        // This check comes before the "GLES:" test, so the GLES line itself is not read as
        // extensions; the line after it is, and only that one.
        if (at == kExtensions) {
            eachPiece(line, " \t", [&](const std::string& extension) { extensions.add(extension); });
            at = kDone;
        }
        if (at == kBeforeGles && startsWith(line, "GLES:")) at = kExtensions;
    });
    return {extensions.items().begin(), extensions.items().end()};
}

}  // namespace

// The part before the first '-' or '_', in lower case, with the old codes iw, in and ji mapped to
// he, id and yi: "en_US" gives "en".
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
    if (at == qualifiers.size()) return {};  // no layout direction: not a configuration we can read
    Listed languages;
    eachPiece(localeList, ",", [&](const std::string& locale) {
        // "b+sr+Latn+RS" splits at '+' and takes "sr", the piece after "b"; other locales take the
        // piece before the first '-'.
        std::vector<std::string> parts = piecesOf(locale, startsWith(locale, "b+") ? "+" : "-");
        std::string language = parts.empty() ? "" : parts[startsWith(locale, "b+") && parts.size() > 1 ? 1 : 0];
        if (isLanguage(language)) languages.add(languageOf(language));
    });
    return languages.items();
}

DeviceSpec describeDevice(const DeviceAnswers& answers) {
    auto properties = propertiesOf(answers.properties);
    DeviceSpec device;
    device.abis = abisOf(answers.activityConfig, properties);

    device.sdk = numberOf(property(properties, "ro.build.version.sdk"));
    std::string codename = property(properties, "ro.build.version.codename");
    // A codename other than REL marks a preview build, which counts as the next level: sdk 34 with
    // a preview codename gives 35.
    if (device.sdk > 0 && !codename.empty() && codename != "REL") ++device.sdk;

    device.languages = languagesOf(answers, properties);

    // A density of 0 means not found, so the emulator property and then the wm output are tried in
    // turn.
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
    eachTrimmedLine(wmOutput, [&](const std::string& line) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) return;
        std::string label = trimmed(line.substr(0, colon));
        int value = numberOf(line.substr(colon + 1));
        if (label == "Physical density") physical = value;
        if (label == "Override density") overridden = value;
    });
    // An override wins: "Physical density: 420" and "Override density: 360" give 360; if neither
    // line is present, the result is 0.
    return overridden != 0 ? overridden : physical;
}
