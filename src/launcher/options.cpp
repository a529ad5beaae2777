/*
 * Reads the command line through a table: each kOptions row ties its spellings to a member of
 * Options through pointers to members, either a switch or a text or list member with a validator
 * and a message for a wrong value. parseOptions walks the arguments once, sorting each one into a
 * file, the "--" marker, a switch or an option with a value. After the walk it applies the checks
 * between options in a fixed order, and the first one that fails is returned. main later
 * dereferences addresses and servers on the strength of the validators run here.
 */
#include "options.h"

#include "devices/pairing.h"
#include "devices/server_list.h"
#include "platform/platform.h"

namespace {

// Any value except the empty string, e.g. -s "" is refused.
bool anyText(const std::string& text) { return !text.empty(); }

bool allDigits(const std::string& text) {
    // Digits only, with no sign or spaces; "010" passes.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isServer(const std::string& text) { return serverNamed(text).has_value(); }

// allDigits runs first, so stoi sees only digits, and the four-digit limit keeps it at 9999 or
// below, so it cannot overflow; "0" and "0000" fail the > 0 test.
bool isJobCount(const std::string& text) { return allDigits(text) && text.size() <= 4 && std::stoi(text) > 0; }

// Either the literal "qr" or an address that phoneAddress accepts without a default port.
bool isPairing(const std::string& text) { return text == "qr" || phoneAddress(text).has_value(); }

// The default port "5555" lets a bare host pass, matching joiningOf in main.
bool isConnectAddress(const std::string& text) { return phoneAddress(text, "5555").has_value(); }

// One option: its spellings, and either the switch it turns on or the text
// it sets (or, given again and again, adds to a list) with the check of its
// value and what a wrong or missing value needs.
struct OptionRow {
    // A row with a single spelling leaves the second one null, and optionNamed skips it.
    const char* names[2] = {};
    // In every row exactly one of flag, text and list is set; flag rows leave valid and needs
    // null, since those are only read for rows that take a value.
    bool Options::*flag = nullptr;
    std::string Options::*text = nullptr;
    bool (*valid)(const std::string& value) = nullptr;
    const char* needs = nullptr;
    // Last field so that only the --server row has to spell it out, after its needs message.
    std::vector<std::string> Options::*list = nullptr;
};

// Spellings must be unique across rows, since optionNamed returns the first row that matches.
const OptionRow kOptions[] = {
    {{"-s"}, nullptr, &Options::serial, anyText,
     "-s needs the serial of a device, as \"adb devices\" shows it: -s SERIAL"},
    {{"--user"}, nullptr, &Options::user, allDigits,
     "--user needs the number of an Android user, such as 0 or 10: --user ID"},
    {{"--to"}, nullptr, &Options::pushFolder, anyText,
     "--to needs a folder on the device, such as /sdcard/Download: --to FOLDER"},
    {{"--server"}, nullptr, nullptr, isServer,
     "--server needs the host and port of an adb server, such as lab2:5037 or 192.168.1.20:5037: "
     "--server HOST:PORT", &Options::servers},
    {{"--jobs"}, nullptr, &Options::jobs, isJobCount,
     "--jobs needs how many devices may work at once, a number from 1 to 9999: --jobs N"},
    {{"--pair"}, nullptr, &Options::pair, isPairing,
     "--pair needs qr, to pair a phone by QR code, or the IP address and port that the phone's pairing code "
     "screen shows: --pair qr, or --pair HOST:PORT"},
    {{"--code"}, nullptr, &Options::code, isPairingCode,
     "--code needs the six-digit pairing code that the phone shows: --code 123456"},
    {{"--connect"}, nullptr, &Options::connect, isConnectAddress,
     "--connect needs the IP address of a phone paired before, with the port of its Wireless debugging screen: "
     "--connect HOST[:PORT]"},
    {{"--report"}, nullptr, &Options::report, anyText,
     "--report needs the name of a file to write the batch's report to, as JSON: --report FILE"},
    {{"--all-devices"}, &Options::allDevices},
    {{"--reboot"}, &Options::reboot},
    {{"--verify"}, &Options::verify},
    {{"--sync"}, &Options::sync},
    {{"--dry-run"}, &Options::dryRun},
    {{"-g", "--grant"}, &Options::grant},
    {{"--downgrade"}, &Options::downgrade},
    {{"--replace"}, &Options::replace},
    {{"--bypass-low-target-sdk-block"}, &Options::bypassLowTargetSdk},
    {{"--add-to-send-to"}, &Options::addToSendTo},
    {{"--remove-from-send-to"}, &Options::removeFromSendTo},
    {{"-h", "--help"}, &Options::help},
    {{"--version"}, &Options::version},
};

// Linear search, exact and case-sensitive: "--Reboot" or a prefix such as "--rep" finds no row.
// The pointer refers to the static table, so it stays valid.
const OptionRow* optionNamed(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        for (const char* spelling : row.names) {
            if (spelling && name == spelling) return &row;
        }
    }
    return nullptr;
}

// The files go to the phone that pairs or connects: no other can be chosen.
Failure wirelessConflict(const Options& options) {
    // --code needs an address to pair with, so it fails with --pair qr and with no --pair at all.
    if (!options.code.empty() && (options.pair.empty() || options.pair == "qr"))
        return "--code goes with --pair HOST:PORT, the address that the phone shows beside its pairing code.";
    if (!options.pair.empty() && !options.connect.empty())
        return "--pair and --connect cannot go together: --pair pairs a new phone and connects it, --connect "
               "connects a phone paired before.";
    // --pair and --connect together already failed above, so only one of them can be set here and
    // the message names that one.
    if (!options.serial.empty() && (!options.pair.empty() || !options.connect.empty()))
        return std::string("-s and ") + (options.pair.empty() ? "--connect" : "--pair") +
               " cannot go together: the files go to the phone that joins.";
    // Pairing or connecting changes the phone, which a dry run must not do.
    if (options.dryRun && (!options.pair.empty() || !options.connect.empty()))
        return std::string("--dry-run and ") + (options.pair.empty() ? "--connect" : "--pair") +
               " cannot go together: a dry run changes nothing, and pairing or connecting does. Pair or connect "
               "first, then run the dry run.";
    return {};
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string_view>& arguments, const FileTest& isFile) {
    Options options;
    // Every argument can be at most one file, so one reservation covers the whole walk.
    options.files.reserve(arguments.size());
    bool filesOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument(arguments[i]);
        // An empty argument counts as a file, and after "--" every argument does, even ones that
        // look like options.
        if (filesOnly || argument.empty() || argument[0] != '-') {
            options.files.push_back(arguments[i]);
            continue;
        }
        if (argument == "--") {
            filesOnly = true;
            continue;
        }
        // --name=value, for the options that take a value.
        size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        std::string name = argument.substr(0, equals);
        const OptionRow* row = optionNamed(name);
        if (!row) {
            // Lets a file named like "-notes.txt" through when namesFile finds it; otherwise the
            // error suggests "--".
            if (isFile(argument)) {
                options.files.push_back(arguments[i]);
                continue;
            }
            return {{}, "Unknown option: " + argument + ". A file whose name starts with '-' goes after --, as in: vantrel -- " +
                            argument};
        }
        if (row->flag) {
            // A switch with a value, e.g. "--reboot=1", is an error rather than being ignored.
            if (equals != std::string::npos) return {{}, name + " takes no value: " + name};
            options.*row->flag = true;
            continue;
        }
        // The next argument is taken as the value even when it starts with '-': "-s --reboot" sets
        // the serial to "--reboot". "--to=" counts as given, and its empty value then fails
        // anyText.
        bool given = equals != std::string::npos || i + 1 < arguments.size();
        std::string value = equals != std::string::npos ? argument.substr(equals + 1)
                            : given                      ? std::string(arguments[++i])
                                                         : "";
        // A missing or invalid value both give the row's own needs message.
        if (!given || !row->valid(value)) return {{}, std::string(row->needs)};
        // List rows add one entry each time: --server a:5037 --server b:5037 gives two servers.
        if (row->list) (options.*row->list).push_back(std::move(value));
        else options.*row->text = std::move(value);
    }
    // The size counts every argument, so any second one, even the same switch again, fails.
    if ((options.addToSendTo || options.removeFromSendTo) && arguments.size() > 1) {
        std::string name = options.addToSendTo ? "--add-to-send-to" : "--remove-from-send-to";
        return {{}, name + " goes alone, without files or other options: vantrel " + name};
    }
    // The combination checks run in this order, and only the first failure is reported.
    if (!options.serial.empty() && options.allDevices) {
        return {{}, "-s and --all-devices cannot go together: -s SERIAL picks one device, --all-devices takes every one."};
    }
    if (Failure failure = wirelessConflict(options)) return {{}, failure};
    if (!options.report.empty() && options.dryRun)
        return {{}, "--report and --dry-run cannot go together: a dry run does nothing that a report would tell. "
                    "Leave out --report to see the plan."};
    // This runs after the walk, so files given after --report, or after "--", count too.
    if (!options.report.empty() && options.files.empty())
        return {{}, "--report goes with files: it tells what the batch did with each of them."};
    return {std::move(options)};
}

// The platform separator is placed after "bin", so Windows shows "bin\" and other systems "bin/".
std::string usage() {
    return R"(Usage: vantrel [OPTIONS] FILE...
       vantrel               (no files: check the tools, list the devices, open a shell)

Puts files onto an Android device through adb:
  NAME.apk                  installed as an app
  NAME.apks, .xapk, .apkm   a split-APK bundle: the APKs that fit the device are
                            installed as one app; an .xapk's game data is copied too
  NAME.zip with module.prop at its root
                            a root module: copied to the device and installed by
                            Magisk, APatch or KernelSU, whichever is there
  any other file            copied to /sdcard/ (or the folder given with --to);
                            so is a folder, whatever its name; more than 8
                            in a row go in together, each checked on the
                            device by its size
  a name without an extension is skipped

Options:
  -s SERIAL         the device to use, as "adb devices" names it; a device of
                    a named server also as HOST:PORT/SERIAL
  --all-devices     every attached device that is ready, all at once
  --server HOST:PORT
                    the devices of the adb server at HOST:PORT join those of
                    this computer's (give it once per server)
  --jobs N          at most N devices at work at once (16); the others wait
  --pair qr         pair a phone over Wi-Fi by a QR code that it scans, and
                    connect it; the files then go to it (Android 11 and later)
  --pair HOST:PORT  pair the phone by the pairing code that it shows beside
                    HOST:PORT, and connect it; the files then go to it
  --code CODE       that six-digit pairing code (asked when left out)
  --connect HOST[:PORT]
                    connect a phone paired before, over Wi-Fi (port 5555 when
                    left out); the files then go to it
  -g, --grant       grant the apps all their runtime permissions
  --downgrade       allow installing an older version over a newer one
  --replace         when the installed app keeps an APK out (signed with another
                    key, or newer), save its APKs on this computer, remove it,
                    with its data, and install again (the old one goes back on
                    if the new one fails)
  --bypass-low-target-sdk-block
                    install apps made for very old Android on Android 14 and
                    later, which block them (left out on older phones)
  --user ID         install for that Android user only (0 is the owner), and
                    with --replace remove for that user only
  --to FOLDER       copy other files into FOLDER on the device
  --reboot          reboot after installing root modules, without asking
  --verify          check every copied file on the device: its size at once,
                    its SHA-256 after the batch
  --sync            leave alone what the device holds already: a file of the
                    same size and time, an app whose installed APK is the
                    same, a module installed at the same version code
  --dry-run         go through the batch as a run does, each tool call that
                    would change something shown instead of made; nothing
                    is sent, installed or removed
  --report FILE     write what the batch did, per device and file, to FILE as
                    JSON (also when the batch is stopped; not with --dry-run)
  --add-to-send-to  Windows only: put Vantrel (install on the phone) into
                    Explorer's Send to menu, which hands the files sent to
                    this program (on Linux, the package's desktop entry
                    offers "Open with Vantrel" instead)
  --remove-from-send-to
                    Windows only: take it out of the Send to menu again
  -h, --help        show this text
  --version         show the version and the licence
  --                every argument after it is a file (for a file named like an option)
Options with a value also take the form --name=VALUE (--user=10, --to=/sdcard/Download).

Environment: ANDROID_SERIAL names the device when neither -s nor --all-devices is given;
ANDROID_ADB_SERVER_PORT is the port of this computer's adb server (5037).
With several devices and none chosen, the program asks (or, without a
console, lists them and stops). With no device ready, it first connects the
phones paired with this computer that adb finds on the network; another
phone found there is used only when the person at the console says so.
With --pair or --connect and no files, it ends once the phone is connected.

The tools folder is bin)" + std::string(1, platform::pathSeparator()) +
           R"( beside the program: adb and fastboot (adb.exe,
AdbWinApi.dll, AdbWinUsbApi.dll and fastboot.exe on Windows), and 7za (or
7za.exe) there or on the search path. A relative file name is taken in the
folder the program was started in; one found only in the tools folder is
taken there.

Exit status: 0 all went well; 1 a tools folder or tool is missing, or a wrong
option; 2 a file failed, no device was ready, a server named with --server
could not be reached, or the phone to pair or connect did not join.
)";
}
