#include "adb.h"

#include "platform/platform.h"

namespace {

// Where a module archive waits for its root manager.
constexpr const char* kStagingPath = "/data/local/tmp/1.zip";

std::string adb() { return platform::tool("adb"); }

// Nothing for the local server, so that its command lines stay as they are.
std::string serverOptions(const AdbServer& server) {
    return server.named() ? " -H " + platform::quote(server.host) + " -P " + server.port : "";
}

// "-d" for the one USB phone, "-s SERIAL" once a device is named, after its
// server when that is named: every command reaches only the device that was
// chosen.
std::string usb(const Target& target) {
    return serverOptions(target.server) + (target.serial.empty() ? " -d" : " -s " + platform::quote(target.serial));
}

// adb push reads a source that begins with '-' as an option unless "--"
// ends the options.
std::string pushSource(const std::string& path) {
    return (path.rfind('-', 0) == 0 ? "-- " : "") + platform::quote(path);
}

std::string installOptions(const InstallOptions& options) {
    std::string text;
    if (options.grant) text += " -g";
    // After "install", so that adb never reads it as its own device flag.
    if (options.downgrade) text += " -d";
    if (!options.user.empty()) text += " --user " + options.user;  // digits only
    if (options.bypassLowTargetSdk) text += " --bypass-low-target-sdk-block";
    return text;
}

// A path on the device as one word of its shell.
std::string deviceWord(const std::string& path) { return platform::quote(deviceQuote(path)); }

// head, then the items from first on as their words while the line stays
// within the interpreter's limit, then tail.
template <typename Word>
CommandChunk withinLimit(std::string head, const std::vector<std::string>& items, size_t first,
                         const std::string& tail, Word word) {
    CommandChunk chunk{std::move(head)};
    size_t limit = platform::longestPackedLine();
    for (size_t i = first; i < items.size(); ++i) {
        std::string next = " " + word(items[i]);
        if (chunk.count > 0 && chunk.commandLine.size() + next.size() + tail.size() > limit) break;
        chunk.commandLine += next;
        ++chunk.count;
    }
    chunk.commandLine += tail;
    return chunk;
}

// A command of the device's shell on the files; its complaints (a file not
// there) stay off the console.
CommandChunk shellOnFiles(const Target& target, const std::string& command, const std::vector<std::string>& devicePaths,
                          size_t first) {
    return withinLimit(adb() + usb(target) + " shell " + command, devicePaths, first,
                       std::string(" ") + platform::discardErrors(), deviceWord);
}

}  // namespace

std::string nameOf(const AdbServer& server) { return server.host + ":" + server.port; }

std::string devicesCommand(const AdbServer& server) { return adb() + serverOptions(server) + " devices -l"; }

std::string apkCommand(const Target& target, const std::string& path, const InstallOptions& options) {
    return adb() + usb(target) + " install" + installOptions(options) + " " + platform::quote(path);
}

std::string installMultipleCommand(const Target& target, const std::vector<std::string>& apks,
                                   const InstallOptions& options) {
    std::string command = adb() + usb(target) + " install-multiple" + installOptions(options);
    for (const std::string& apk : apks) command += " " + platform::quote(apk);
    return command;
}

std::string deviceDescriptionCommand(const Target& target) {
    std::string script = "getprop";
    for (const char* question : {"am get-config", "settings get system system_locales", "pm list features",
                                 "wm density", "dumpsys SurfaceFlinger"}) {
        script += std::string("; echo ") + kDescriptionSeparator + "; " + question + " 2>/dev/null";
    }
    return adb() + usb(target) + " shell " + platform::quote(script);
}

std::string pushCommand(const Target& target, const std::string& path, const std::string& devicePath) {
    return adb() + usb(target) + " push " + pushSource(path) + " " + platform::quote(devicePath);
}

CommandChunk pushIntoFolderCommand(const Target& target, const std::vector<std::string>& paths, size_t first,
                                   const std::string& folder) {
    std::string into = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    return withinLimit(adb() + usb(target) + " push --", paths, first, " " + platform::quote(into),
                       [](const std::string& path) { return platform::quote(path); });
}

CommandChunk fileSizesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    return shellOnFiles(target, "stat -c " + deviceWord("%s %A %n"), devicePaths, first);
}

CommandChunk fileListingCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    return shellOnFiles(target, "ls -l", devicePaths, first);
}

CommandChunk fileHashesCommand(const Target& target, const std::vector<std::string>& devicePaths, size_t first) {
    return shellOnFiles(target, "sha256sum", devicePaths, first);
}

std::string uninstallCommand(const Target& target, const std::string& package, const std::string& user) {
    return adb() + usb(target) + " uninstall" + (user.empty() ? "" : " --user " + user) + " " + package;
}

std::string apiLevelCommand(const Target& target) {
    return adb() + usb(target) + " shell getprop ro.build.version.sdk";
}

std::string stagingRemovalCommand(const Target& target) {
    return adb() + usb(target) + " shell rm " + kStagingPath + " " + platform::discardOutput();
}

std::string stagingPushCommand(const Target& target, const std::string& path) {
    return adb() + usb(target) + " push " + pushSource(path) + " " + kStagingPath;
}

const std::vector<RootManager>& rootManagers() {
    static const std::vector<RootManager> table = {
        {"magisk", "--install-module", "\nMagisk Found!"},
        {"apd", "module install", "\nAPatch Found!"},
        {"ksud", "module install", "\nKernelSU Found!"},
    };
    return table;
}

std::string probeCommand(const Target& target, const RootManager& manager) {
    return adb() + usb(target) + " shell su -c " + manager.deviceTool + " -V " + platform::discardOutput();
}

// The device's shell reads the single quotes, so they must reach adb as written.
std::string moduleInstallCommand(const Target& target, const RootManager& manager) {
    std::string command = std::string(manager.deviceTool) + " " + manager.installArguments + " " + kStagingPath;
    return adb() + usb(target) + " shell su -c " + platform::asWritten("'" + command + "'");
}

std::string rootFileTestCommand(const Target& target, const std::string& path) {
    return adb() + usb(target) + " shell su -c " + platform::asWritten("'test -f " + path + "'") + " " +
           platform::discardOutput();
}

std::string sdcardPushCommand(const Target& target, const std::string& path, const std::string& fileName,
                              const std::string& folder) {
    std::string separator = folder.empty() || folder.back() == '/' ? "" : "/";
    return platform::toolExe("adb") + usb(target) + " push " + pushSource(path) + " " +
           platform::quote(folder + separator + fileName);
}

std::string makeFolderCommand(const Target& target, const std::string& folder) {
    return adb() + usb(target) + " shell mkdir -p " + platform::quote(deviceQuote(folder));
}

// The phone's shell splits again what adb joins with blanks.
std::string deviceQuote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string rebootCommand(const Target& target) { return adb() + usb(target) + " reboot"; }

std::string adbVersionCommand() { return adb() + " version"; }

std::string fastbootVersionCommand() { return platform::tool("fastboot") + " --version"; }
