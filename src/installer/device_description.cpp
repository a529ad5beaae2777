#include "device_description.h"

#include "util/text.h"

namespace {

// The device's answers, SurfaceFlinger's state with its list of layers
// last, are far smaller; past this only the GL extensions can be missed.
constexpr size_t kDeviceAnswerLimit = 8 << 20;

// The device's answers to deviceDescriptionCommand, by question.
DeviceAnswers answersOf(const std::string& output) {
    std::vector<std::string> parts{""};
    for (const std::string& line : linesOf(output)) {
        bool separator = line == kDescriptionSeparator || line == std::string(kDescriptionSeparator) + "\r";
        if (separator) parts.emplace_back();
        else parts.back() += line + "\n";
    }
    parts.resize(6);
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

