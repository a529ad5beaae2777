/*
 * Entry point of the launcher. It parses the arguments, answers --help, --version and the Send To
 * switches at once, and checks the report path and the pairing code before anything else runs. It
 * then resolves the file names while the working directory is still the user's, moves into the
 * tools folder, and makes the tool runner, console and clock that every later step shares. From
 * there it takes one of three paths: joining a phone without files, the interactive session with
 * no files, or the install batch built from BatchSettings. Each path ends with its own exit
 * status.
 */
#include <string>
#include <vector>

#include "console.h"
#include "devices/pairing.h"
#include "devices/server_list.h"
#include "identity.h"
#include "installer/batch.h"
#include "interactive.h"
#include "options.h"
#include "platform/platform.h"
#include "send_to.h"
#include "startup.h"
#include "tools/device_console.h"
#include "util/text.h"

namespace {

// Precedence is --pair qr, then --pair HOST:PORT with --code, then --connect; with none of them
// the Joining keeps its default. The dereferenced addresses were already accepted by isPairing or
// isConnectAddress through the same phoneAddress call, so the optionals hold values.
Joining joiningOf(const Options& options) {
    Joining joining;
    if (options.pair == "qr") {
        joining.way = Joining::Way::QrCode;
    } else if (!options.pair.empty()) {
        joining = {Joining::Way::PairingCode, *phoneAddress(options.pair), options.code};
    } else if (!options.connect.empty()) {
        // A phone paired before connects on port 5555 when --connect gives no port; this way
        // carries no code.
        joining = {Joining::Way::Connect, *phoneAddress(options.connect, "5555"), ""};
    }
    return joining;
}

// Called after main has replaced options.report with the full path from reportPath, so the batch
// gets that path rather than the text the user typed.
BatchSettings batchSettings(const Options& options) {
    BatchSettings settings;
    settings.homePage = kHomePage;
    // An explicit --all-devices wins over a device named in the environment.
    settings.devices.serial = !options.serial.empty() ? options.serial
                              : options.allDevices    ? ""
                                                      : platform::environmentVariable("ANDROID_SERIAL");
    settings.devices.allDevices = options.allDevices;
    settings.devices.console = platform::inputIsConsole();
    // Each entry passed isServer, which calls serverNamed, during parsing, so every optional
    // dereferenced here holds a value.
    for (const std::string& server : options.servers) settings.devices.servers.push_back(*serverNamed(server));
    std::string localPort = platform::environmentVariable("ANDROID_ADB_SERVER_PORT");
    // Overrides the local port only when the variable is set and not empty; otherwise the
    // BatchSettings default stays.
    if (!localPort.empty()) settings.devices.localPort = localPort;
    // isJobCount allowed only 1 to 4 digits with a value above 0, so stoul cannot throw here;
    // without --jobs the default is kept.
    if (!options.jobs.empty()) settings.jobs = std::stoul(options.jobs);
    // Aggregate order: grant, downgrade, user, bypassLowTargetSdk; it must match the member order
    // of the install settings.
    settings.install = {options.grant, options.downgrade, options.user, options.bypassLowTargetSdk};
    settings.replace = options.replace;
    if (!options.pushFolder.empty()) settings.pushFolder = options.pushFolder;
    settings.reboot = options.reboot;
    settings.verify = options.verify;
    settings.sync = options.sync;
    settings.dryRun = options.dryRun;
    settings.reportFile = options.report;
    settings.version = kVersion;
    // Built from the same options as the Joining in main, so the batch joins the phone that main
    // checked.
    settings.devices.joining = joiningOf(options);
    return settings;
}

// A name that starts with '-' and is no option is a file only when it names
// one, where the program was started or in its tools folder.
bool namesFile(const std::string& name) {
    // parseOptions runs before changeToProgramDirectory, so this first test is relative to the
    // folder the program was started in.
    if (platform::exists(name)) return true;
    std::string own = platform::ownPath();
    // If the program's own path is unknown, only the starting folder counts.
    return !own.empty() && platform::exists(platform::pathIn(toolsFolderOf(own, platform::pathSeparator()), name));
}

// --report's file as a full path, found from where the program was started,
// in a folder that exists; or why not.
Result<std::string> reportPath(const std::string& name) {
    // With '\\' as separator both slashes split a Windows name; elsewhere only '/'.
    size_t cut = name.find_last_of(platform::pathSeparator() == '\\' ? "\\/" : "/");
    // Examples: "r.json" gives folder "." and file "r.json"; "/r.json" gives cut 0, so folder "/";
    // "logs/r.json" gives "logs" and "r.json"; "logs/" leaves the file empty and fails below.
    std::string folder = cut == std::string::npos ? "." : cut == 0 ? name.substr(0, 1) : name.substr(0, cut);
    std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
    // isFolder(name) also catches a name such as "logs" with no trailing separator that names an
    // existing folder.
    if (file.empty() || file == "." || file == ".." || platform::isFolder(name))
        return {{}, "--report needs the name of a file, and " + name + " is a folder: --report FILE"};
    if (!platform::isFolder(folder))
        return {{}, "The folder of the report file does not exist: " + folder +
                        ". Make it first, or name a file in a folder that exists: --report FILE"};
    // This is resolved while the working directory is still the starting folder, because main
    // calls it before moving into the tools folder.
    std::string full = platform::fullPathIfExists(folder);
    const std::string here = std::string(1, platform::pathSeparator()) + ".";
    // Drops a trailing separator plus "." that the full path of "." can carry, e.g. "/home/u/."
    // becomes "/home/u"; the size test keeps a bare "/." whole.
    if (full.size() > here.size() && endsWith(full, here))
        full.resize(full.size() - here.size());
    return {platform::pathIn(full, file)};
}

// The names taken from the options, which need them no more: a batch may
// name thousands.
std::vector<FileArgument> fileArguments(std::vector<std::string_view> names) {
    std::vector<FileArgument> files;
    files.reserve(names.size());
    // Each file keeps the text as typed, for display, next to the full path that fullPathIfExists
    // gives while relative names still resolve against the starting folder.
    for (std::string_view name : names) {
        std::string shown(name);
        files.push_back({platform::fullPathIfExists(shown), std::move(shown)});
    }
    return files;
}

}  // namespace

// The only place that ends the program: every step below reports to it.
int main(int argc, char** argv) {
    platform::ignoreClosedOutput();
    platform::handleInterruptions();
    // namesFile lets an unknown dash-led argument pass as a file when such a file exists.
    Result<Options> parsed = parseOptions(platform::arguments(argc, argv), namesFile);
    // A wrong option or a forbidden combination ends with status 1 and points to --help.
    if (parsed.failure) {
        platform::printError(*parsed.failure + "\nSee vantrel --help.\n");
        return 1;
    }
    Options& options = parsed.value;
    // When both are given, --help wins over --version.
    if (options.help || options.version) {
        platform::print(options.help ? usage()
                                     : std::string("Vantrel ") + kVersion + "\nLicense: " + kLicense + "\n");
        return 0;
    }
    // parseOptions already made sure these switches came alone; changeSendTo's status is the exit
    // status.
    if (options.addToSendTo || options.removeFromSendTo) return changeSendTo(options.addToSendTo);
    if (!options.report.empty()) {
        Result<std::string> report = reportPath(options.report);
        if (report.failure) {
            platform::printError(*report.failure + "\nSee vantrel --help.\n");
            return 1;
        }
        options.report = report.value;
    }
    const Joining joining = joiningOf(options);
    // Refused here, before any tool runs: without a console nobody can type a missing pairing
    // code.
    if (joining.way == Joining::Way::PairingCode && joining.code.empty() && !platform::inputIsConsole()) {
        platform::printError("--pair HOST:PORT needs --code CODE here, where no one can type the code: "
                             "--pair HOST:PORT --code 123456\nSee vantrel --help.\n");
        return 1;
    }
    // A relative name is the user's, from where the program was started: found
    // there before the program moves into its tools folder.
    std::vector<FileArgument> files = fileArguments(std::move(parsed.value.files));
    // This failure goes to standard output, not printError, and ends with status 1.
    if (Failure failure = changeToProgramDirectory()) {
        platform::print(*failure + "\n");
        return 1;
    }
    // Made once, here: every layer below is handed them.
    ToolRunner tools;
    Console console;
    platform::SystemClock clock;
    platform::setTitle(titleText());
    // Green is only for the banner; every path resets the colour to Normal right after its banner.
    platform::setTextColor(platform::TextColor::Green);
    // Joining without files exits at once, 0 when joined and 2 otherwise, with no pause prompt.
    if (files.empty() && joining.way != Joining::Way::None) {
        showName();
        platform::setTextColor(platform::TextColor::Normal);
        Result<std::string> joined = joinPhone(tools, console, clock, joining);
        if (!joined.failure) return 0;
        platform::print(*joined.failure + "\n");
        return 2;
    }
    if (files.empty()) {
        showName();
        platform::setTextColor(platform::TextColor::Normal);
        // A missing adb or fastboot exits with status 1, after a pause so that a window opened for
        // the program stays up long enough to read the message.
        if (Failure failure = findTools()) {
            platform::print(*failure + "\n");
            pausePrompt();
            return 1;
        }
        showVersions(tools, console);
        showDevices(tools, console);
        openShell(tools, console);
        return 0;
    }
    showLogo();
    platform::setTextColor(platform::TextColor::Normal);
    // The batch's status is kept through the pause and then returned.
    int status = installFiles(tools, console, clock, files, batchSettings(options));
    pausePrompt();
    return status;
}
