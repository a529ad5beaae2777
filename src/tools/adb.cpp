/*
 * Builds the argument lists of adb and fastboot as ToolCall values, which callers then run. Each
 * command for one device goes through adbFor, which puts the server options and the device
 * selector before the subcommand's words; the device list, version, pairing and mDNS calls skip
 * that selector. Commands on many files go through withinLimit, which packs as many items as fit
 * under a command line limit and reports how many it took, so the caller calls again from first
 * plus that count until the list is done. Calls whose errors must be read, or kept off the
 * console, set Errors::WithOutput or Errors::Dropped.
 */
#include "adb.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

// Where a module archive waits for its root manager.
constexpr const char* kStagingPath = "/data/local/tmp/1.zip";

using Words = std::vector<std::string>;

void append(Words& words, const Words& more) { words.insert(words.end(), more.begin(), more.end()); }

// Nothing for the local server, so that its argument lists stay as they are.
Words serverOptions(const AdbServer& server) {
    // Example: host "lab2" and port "5037" give "-H lab2 -P 5037"; an empty host gives nothing,
    // whatever the port holds.
    return server.named() ? Words{"-H", server.host, "-P", server.port} : Words{};
}

// adb, its server, then "-d" for the one USB phone or "-s SERIAL" once a
// device is named: every call reaches only the device that was chosen.
Words adbFor(const Target& target, const Words& arguments) {
    Words words{"adb"};
    append(words, serverOptions(target.server));
    // Example: serial "R5CT" on a named server gives adb -H HOST -P PORT -s R5CT followed by the
    // arguments; an empty serial gives adb -d followed by them.
    append(words, target.serial.empty() ? Words{"-d"} : Words{"-s", target.serial});
    append(words, arguments);
    return words;
}

ToolCall adbCall(const Target& target, const Words& arguments) { return {adbFor(target, arguments)}; }

// adb push reads a source that begins with '-' as an option unless "--"
// ends the options.
Words pushSource(const std::string& path) {
    // rfind from position 0 tests only the first character: "-x.apk" becomes the two words "--"
    // and "-x.apk", while "./-x.apk" stays one word.
    return path.rfind('-', 0) == 0 ? Words{"--", path} : Words{path};
}

Words installOptions(const InstallOptions& options) {
    Words words;
    if (options.grant) words.push_back("-g");
    // After "install", so that adb never reads it as its own device flag.
    if (options.downgrade) words.push_back("-d");
    if (!options.user.empty()) append(words, {"--user", options.user});  // digits only
    if (options.bypassLowTargetSdk) words.push_back("--bypass-low-target-sdk-block");
    return words;
}

// adb hands a shell command to its server as one request, its length
// written in four hexadecimal digits: a longer one is misread, and the
// device runs none of it. Room is left for what adb puts before the command
// (the shell's options, the terminal's type).
constexpr size_t kLongestShellRequest = 60 * 1024;

// head, then the items from first on as their words while the command line
// stays within limit (as argumentSize counts), then tail.
template <typename Item, typename Word>
CommandChunk withinLimit(Words head, const std::vector<Item>& items, size_t first, const Words& tail,
                         size_t limit, Word word) {
    // The head's words become the call's words, and the count of items starts at zero.
    CommandChunk chunk{{std::move(head)}};
    Words& words = chunk.call.words;
    size_t size = 0;
    // The head and the tail are counted up front, since both stay on the line whatever number of
    // items goes between them.
    for (const std::string& w : words) size += platform::argumentSize(w);
    for (const std::string& w : tail) size += platform::argumentSize(w);
    for (size_t i = first; i < items.size(); ++i) {
        std::string next = word(items[i]);
        size_t nextSize = platform::argumentSize(next);
        // The first item is always taken, even alone past the limit, so each call moves the caller
        // on by at least one. Example: head and tail count 900 against a limit of 1000, items
        // count 60 each: the first makes 960, the second would make 1020, so the count is 1.
        if (chunk.count > 0 && size + nextSize > limit) break;
        words.push_back(std::move(next));
        size += nextSize;
        ++chunk.count;
    }
    // The tail goes after the items, so a push's destination folder stays the last word however
    // many paths come before it.
    append(words, tail);
    return chunk;
}

}  // namespace

std::string nameOf(const AdbServer& server) { return server.host + ":" + server.port; }

// No device selector here: the listing covers every device the server knows.
ToolCall devicesCommand(const AdbServer& server) {
    Words words{"adb"};
    append(words, serverOptions(server));
    append(words, {"devices", "-l"});
    return asked({words});
}

// The options come after "install" and before the path, where installOptions' "-d" is read as the
// install's flag.
ToolCall apkCommand(const Target& target, const std::string& path, const InstallOptions& options) {
    Words arguments{"install"};
    append(arguments, installOptions(options));
    arguments.push_back(path);
    return adbCall(target, arguments);
}

ToolCall installMultipleCommand(const Target& target, const std::vector<std::string>& apks,
                                const InstallOptions& options) {
    Words arguments{"install-multiple"};
    append(arguments, installOptions(options));
    append(arguments, apks);
    return adbCall(target, arguments);
}

ToolCall deviceDescriptionCommand(const Target& target) {
    std::string script = "getprop";
    for (const char* question : {"am get-config", "settings get system system_locales", "pm list features",
                                 "wm density", "dumpsys SurfaceFlinger"}) {
        // Each question adds "; echo ", the separator, "; ", the question and " 2>/dev/null": the
        // separator line is printed even when a question fails and its errors are discarded, so
        // every part keeps its place in the order.
        script += std::string("; echo ") + kDescriptionSeparator + "; " + question + " 2>/dev/null";
    }
    return asked(adbCall(target, {"shell", script}));
}

ToolCall pushCommand(const Target& target, const std::string& path, const std::string& devicePath) {
    Words arguments{"push"};
    append(arguments, pushSource(path));
    arguments.push_back(devicePath);
    return adbCall(target, arguments);
}

ToolCall pullCommand(const Target& target, const std::string& devicePath, const std::string& path) {
    // The "--" keeps a device path that starts with '-' from being read as an option; WithOutput
    // lets the caller read adb's errors along with its output.
    return {adbFor(target, {"pull", "--", devicePath, path}), Errors::WithOutput};
}

// Its complaints (a file not there) stay off the console.
CommandChunk shellOnFilesCommand(const Target& target, const std::vector<std::string>& command,
                                 const std::vector<std::string>& devicePaths, size_t first) {
    Words head = adbFor(target, {"shell"});
    append(head, command);
    CommandChunk chunk = withinLimit(head, devicePaths, first, {},
                                     std::min(platform::longestPackedLine(), kLongestShellRequest), shellQuoted);
    chunk.call.errors = Errors::Dropped;
    return chunk;
}

CommandChunk pushIntoFolderCommand(const Target& target, const std::vector<std::string_view>& paths, size_t first,
                                   const std::string& folder) {
    // Example: "/sdcard" becomes "/sdcard/", an empty folder becomes "/", and "/sdcard/" stays as
    // it is, so the last word always ends in '/'.
    std::string into = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    // The "--" in the head ends adb's options, so no path needs pushSource; the folder is the tail
    // and is counted against the limit.
    return withinLimit(adbFor(target, {"push", "--"}), paths, first, {into}, platform::longestPackedLine(),
                       [](std::string_view path) { return std::string(path); });
}

ToolCall uninstallCommand(const Target& target, const std::string& package, const std::string& user) {
    Words arguments{"uninstall"};
    if (!user.empty()) append(arguments, {"--user", user});
    arguments.push_back(package);
    return adbCall(target, arguments);
}

ToolCall packagePathCommand(const Target& target, const std::string& package, const std::string& user) {
    Words arguments{"shell", "pm", "path"};
    if (!user.empty()) append(arguments, {"--user", user});
    arguments.push_back(package);
    return asked(adbCall(target, arguments));
}

ToolCall apiLevelCommand(const Target& target) {
    return asked(adbCall(target, {"shell", "getprop", "ro.build.version.sdk"}));
}

ToolCall stagingRemovalCommand(const Target& target) { return adbCall(target, {"shell", "rm", kStagingPath}); }

ToolCall stagingPushCommand(const Target& target, const std::string& path) {
    Words arguments{"push"};
    append(arguments, pushSource(path));
    arguments.push_back(kStagingPath);
    return adbCall(target, arguments);
}

const std::vector<RootManager>& rootManagers() {
    // A function-local static, built once on the first call; the returned reference stays valid
    // for the rest of the program.
    static const std::vector<RootManager> table = {
        {"Magisk", "magisk", "--install-module", "\nMagisk Found!"},
        {"APatch", "apd", "module install", "\nAPatch Found!"},
        {"KernelSU", "ksud", "module install", "\nKernelSU Found!"},
    };
    return table;
}

ToolCall probeCommand(const Target& target, const RootManager& manager) {
    return adbCall(target, {"shell", "su", "-c", manager.deviceTool, "-V"});
}

// The device's shell reads the single quotes: su runs the whole command.
ToolCall moduleInstallCommand(const Target& target, const RootManager& manager) {
    // Example: a deviceTool "t" with installArguments "a b" gives "t a b /data/local/tmp/1.zip",
    // which is then put between single quotes for su.
    std::string command = std::string(manager.deviceTool) + " " + manager.installArguments + " " + kStagingPath;
    return adbCall(target, {"shell", "su", "-c", "'" + command + "'"});
}

ToolCall rootFileTestCommand(const Target& target, const std::string& path) {
    // The path goes in unquoted within the single quotes, so it must hold nothing the device's
    // shell reads, as the declaration requires.
    return adbCall(target, {"shell", "su", "-c", "'test -f " + path + "'"});
}

ToolCall installedModuleCommand(const Target& target, const std::string& id) {
    std::string installed = "/data/adb/modules/" + id;
    // The shell's || runs left to right: a pending module's module.prop ends it; else an existing
    // remove marker ends it with status 0 and no output; else the installed module.prop is
    // printed, or nothing at all.
    return adbCall(target, {"shell", "su", "-c",
                            "'cat /data/adb/modules_update/" + id + "/module.prop 2>/dev/null || test -f " + installed +
                                "/remove || cat " + installed + "/module.prop 2>/dev/null'"});
}

ToolCall installedPackagesCommand(const Target& target, const std::string& user) {
    Words arguments{"shell", "pm", "list", "packages", "-f"};
    if (!user.empty()) append(arguments, {"--user", user});
    return asked(adbCall(target, arguments));
}

ToolCall filePushCommand(const Target& target, const std::string& path, const std::string& fileName,
                           const std::string& folder, bool sync) {
    // A '/' goes in only between a non-empty folder and the name: "/sdcard" and "a.apk" give
    // "/sdcard/a.apk"; an empty folder gives the bare name.
    std::string separator = folder.empty() || folder.back() == '/' ? "" : "/";
    Words arguments{"push"};
    // --sync goes before the source, among adb push's options.
    if (sync) arguments.push_back("--sync");
    append(arguments, pushSource(path));
    arguments.push_back(folder + separator + fileName);
    return adbCall(target, arguments);
}

ToolCall makeFolderCommand(const Target& target, const std::string& folder) {
    // The folder is quoted for the device's shell, which reads the command adb shell passes it.
    return adbCall(target, {"shell", "mkdir", "-p", shellQuoted(folder)});
}

ToolCall rebootCommand(const Target& target) { return adbCall(target, {"reboot"}); }

// Asks the local adb program only: no server options and no device selector.
ToolCall adbVersionCommand() { return {{"adb", "version"}}; }

ToolCall pairCommand(const std::string& address, const std::string& code) {
    return {{"adb", "pair", address, code}, Errors::WithOutput};
}

ToolCall connectCommand(const std::string& address) {
    ToolCall call{{"adb", "connect", address}, Errors::WithOutput};
    // kConnectSeconds is 10, so the limit is 10000 milliseconds.
    call.timeLimitMilliseconds = kConnectSeconds * 1000;
    return call;
}

ToolCall mdnsCheckCommand() { return {{"adb", "mdns", "check"}, Errors::WithOutput}; }

ToolCall mdnsServicesCommand() { return {{"adb", "mdns", "services"}, Errors::WithOutput}; }

ToolCall fastbootVersionCommand() { return {{"fastboot", "--version"}}; }
