// Every argument list given to adb and fastboot is built here.
#pragma once

#include <string>
#include <vector>

#include "shell_words.h"
#include "tool_call.h"

// An adb server, reached with "-H HOST -P PORT". Without a host it is the
// local one (adb's default port, or ANDROID_ADB_SERVER_PORT), and the
// command lines name none.
struct AdbServer {
    std::string host;
    std::string port;

    bool named() const { return !host.empty(); }
    bool operator==(const AdbServer& other) const { return host == other.host && port == other.port; }
    bool operator!=(const AdbServer& other) const { return !(*this == other); }
};

// "lab2:5037".
std::string nameOf(const AdbServer& server);

// The device a command addresses. Without a serial it is the one phone on
// USB, selected with "-d" on every command, so that a phone that appears
// later (over Wi-Fi) never gets what was meant for it. A device of a named
// server always has its serial.
struct Target {
    std::string serial;
    AdbServer server{};
};

// A root manager, found by the tool it puts on the device.
struct RootManager {
    const char* name;
    const char* deviceTool;        // answers "-V" when the manager is there
    const char* installArguments;  // before the module archive's path
    const char* foundMessage;
};

// Magisk, APatch, KernelSU: in the order they are tried.
const std::vector<RootManager>& rootManagers();

// Options of an APK install, each left out when not asked for.
struct InstallOptions {
    bool grant = false;
    bool downgrade = false;
    std::string user;
    bool bypassLowTargetSdk = false;  // only for Android 14 and later, which know it
};

ToolCall devicesCommand(const AdbServer& server = {});
ToolCall apkCommand(const Target& target, const std::string& path, const InstallOptions& options = {});
// Removes an app and its data, for that Android user only when one is given
// (digits); package is a valid package name.
ToolCall uninstallCommand(const Target& target, const std::string& package, const std::string& user = "");
// The paths of an installed app's APKs, a line "package:PATH" each; nothing
// (status 1) when it is not installed (for that user, when one is given).
ToolCall packagePathCommand(const Target& target, const std::string& package, const std::string& user = "");
// The device's Android API level, alone on a line.
ToolCall apiLevelCommand(const Target& target);
ToolCall stagingRemovalCommand(const Target& target);
ToolCall stagingPushCommand(const Target& target, const std::string& path);
// Through su on the device: whether the manager answers, and its
// installation of the module archive at the staging path.
ToolCall probeCommand(const Target& target, const RootManager& manager);
ToolCall moduleInstallCommand(const Target& target, const RootManager& manager);
// Through su: status 0 when the file is there. path holds no blank and no
// character that the phone's shell reads.
ToolCall rootFileTestCommand(const Target& target, const std::string& path);
// Through su: the module.prop of the module of that id waiting for the next
// boot, else of the one installed unless it is marked for removal; nothing
// when neither. id is a module id (isModuleId), nothing the shell reads.
ToolCall installedModuleCommand(const Target& target, const std::string& id);
// Every installed app (for that Android user, when one is given), a line
// "package:BASE_APK_PATH=PACKAGE" each.
ToolCall installedPackagesCommand(const Target& target, const std::string& user = "");
// Copies the file into the folder on the device under that name.
// sync: only what differs from the copy there in size or time goes (adb's
// push --sync, for a folder).
ToolCall filePushCommand(const Target& target, const std::string& path, const std::string& fileName,
                         const std::string& folder = "/sdcard/", bool sync = false);
ToolCall makeFolderCommand(const Target& target, const std::string& folder);
ToolCall rebootCommand(const Target& target);
// One shell on the device that answers what a bundle's choice asks: the
// output of getprop, am get-config, settings get system system_locales,
// pm list features, wm density and dumpsys SurfaceFlinger, in that order,
// each after the line kDescriptionSeparator but the first. A question the
// device cannot answer leaves its part empty.
ToolCall deviceDescriptionCommand(const Target& target);
constexpr const char* kDescriptionSeparator = "@vantrel@";
// The APKs of one app in one install session.
ToolCall installMultipleCommand(const Target& target, const std::vector<std::string>& apks,
                                   const InstallOptions& options);
// A call that carries the items from the first one given on: as many as
// the command line limit allows (one at least, however long), and how many.
struct CommandChunk {
    ToolCall call;
    size_t count = 0;
};

// Copies files into the folder on the device, each under its own name.
// paths: views of the batch's own, which outlive the call.
CommandChunk pushIntoFolderCommand(const Target& target, const std::vector<std::string_view>& paths, size_t first,
                                   const std::string& folder);
// A command of the device's shell on the files, each quoted for that shell:
// as many as one request to the adb server carries.
CommandChunk shellOnFilesCommand(const Target& target, const std::vector<std::string>& command,
                                 const std::vector<std::string>& devicePaths, size_t first);
// Copies a file of the device to the computer; adb's errors come with its
// output, to be read.
ToolCall pullCommand(const Target& target, const std::string& devicePath, const std::string& path);
// Copies a file to the given path on the device.
ToolCall pushCommand(const Target& target, const std::string& path, const std::string& devicePath);
ToolCall adbVersionCommand();
// Wireless debugging, through this computer's adb server; each answer is
// read with adb's errors, where newer adb versions say a failure.
// Pairs with the phone waiting at HOST:PORT, by its pairing code or the
// password of our QR code.
ToolCall pairCommand(const std::string& address, const std::string& code);
// adb connect waits for the phone's answer: within kConnectSeconds, as any
// wait on a peer has an end.
inline constexpr int kConnectSeconds = 10;
ToolCall connectCommand(const std::string& address);
// Whether adb can discover services on the network (mDNS).
ToolCall mdnsCheckCommand();
// The services discovered: a line "INSTANCE<TAB>TYPE<TAB>ADDRESS" each.
ToolCall mdnsServicesCommand();
ToolCall fastbootVersionCommand();
