#include "device_run.h"

#include <mutex>

#include "platform/platform.h"

namespace {

// Lines of several devices never mix within a line.
std::mutex consoleLock;

}  // namespace

void say(DeviceRun& run, const std::string& text) {
    if (run.tag.empty()) return platform::print(text);
    run.pending += text;
    size_t end = run.pending.rfind('\n');
    if (end == std::string::npos) return;
    std::string lines;
    size_t start = 0;
    while (start <= end) {
        size_t next = run.pending.find('\n', start);
        lines += run.tag + run.pending.substr(start, next + 1 - start);
        start = next + 1;
    }
    run.pending.erase(0, end + 1);
    std::lock_guard<std::mutex> hold(consoleLock);
    platform::print(lines);
}

int runTool(DeviceRun& run, const std::string& commandLine) {
    if (run.tag.empty()) return platform::run(commandLine);
    return platform::readLines(commandLine + " " + platform::mergeErrors(), [&](const std::string& line) {
        say(run, line + "\n");
        return false;
    });
}

void finishOutput(DeviceRun& run) {
    if (!run.pending.empty()) say(run, "\n");
}
