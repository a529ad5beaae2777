#include "adb.h"

#include "platform/platform.h"

namespace {

std::string adb() { return platform::tool("adb"); }

// adb push reads a source that begins with '-' as an option unless "--"
// ends the options.
std::string pushSource(const std::string& path) {
    return (path.rfind('-', 0) == 0 ? "-- " : "") + platform::quote(path);
}

}  // namespace

std::string apkCommand(const std::string& path) {
    return adb() + " install " + platform::quote(path);
}

std::string stagingRemovalCommand() {
    return adb() + " shell rm " + kStagingPath + " " + platform::discardOutput();
}

std::string stagingPushCommand(const std::string& path) {
    return adb() + " -d push " + pushSource(path) + " " + kStagingPath;
}

std::string probeCommand(const char* deviceTool) {
    return adb() + " -d shell su -c " + deviceTool + " -V " + platform::discardOutput();
}

// The device's shell reads the single quotes, so they must reach adb as written.
std::string installCommand(const std::string& command) {
    return adb() + " -d shell su -c " + platform::asWritten("'" + command + "'");
}

std::string sdcardPushCommand(const std::string& path, const std::string& fileName) {
    return platform::toolExe("adb") + " -d push " + pushSource(path) + " " +
           platform::quote("/sdcard/" + fileName);
}

std::string adbVersionCommand() { return adb() + " version"; }

std::string fastbootVersionCommand() { return platform::tool("fastboot") + " --version"; }
