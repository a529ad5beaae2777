#include "device_description.h"

#include <array>

#include "util/text.h"

namespace {

// The device's answers, SurfaceFlinger's state with its list of layers
// last, are far smaller; past this only the GL extensions can be missed.
constexpr size_t kDeviceAnswerLimit = 8 << 20;

// The device's answers to deviceDescriptionCommand, by question.
DeviceAnswers answersOf(const std::string& output) {
    std::array<std::string, 6> parts;
    size_t at = 0;
    eachLineOf(output, [&](std::string_view line) {
        bool separator = line == kDescriptionSeparator || line == std::string(kDescriptionSeparator) + "\r";
        if (separator) ++at;
        else if (at < parts.size()) parts[at].append(line).append("\n");
    });
    return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]};
}

}  // namespace

Result<DeviceSpec> askDevice(DeviceRun& run) {
    if (run.description) return {*run.description};
    Output answer = output(run.tools, deviceDescriptionCommand(run.target), kDeviceAnswerLimit);
    DeviceAnswers answers = answersOf(answer.bytes);
    if (answers.properties.find("]: [") == std::string::npos)
        return {{}, "Could not ask the device for its properties (adb shell getprop failed), so the APKs that fit "
                    "it cannot be chosen."};
    run.description = describeDevice(answers);
    return {*run.description};
}


int askApiLevel(DeviceRun& run) {
    Output answer = output(run.tools, apiLevelCommand(run.target), 64);
    int api = 0;
    for (char c : answer.bytes) {
        if (c < '0' || c > '9' || api > 1000) break;
        api = api * 10 + (c - '0');
    }
    return answer.status == 0 ? api : 0;
}
