#include "options.h"

namespace {

// The next argument as an option's value; false when there is none.
bool valueOf(const std::vector<std::string>& arguments, size_t& i, std::string& value) {
    if (i + 1 >= arguments.size()) return false;
    value = arguments[++i];
    return true;
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool filesOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (filesOnly) {
            options.files.push_back(a);
        } else if (a == "--") {
            filesOnly = true;
        } else if (a == "-s") {
            if (!valueOf(arguments, i, options.serial) || options.serial.empty())
                return {{}, "-s needs the serial of a device, as \"adb devices\" shows it: -s SERIAL"};
        } else if (a == "--user") {
            if (!valueOf(arguments, i, options.user) || options.user.empty() ||
                options.user.find_first_not_of("0123456789") != std::string::npos)
                return {{}, "--user needs the number of an Android user, such as 0 or 10: --user ID"};
        } else if (a == "--to") {
            if (!valueOf(arguments, i, options.pushFolder) || options.pushFolder.empty())
                return {{}, "--to needs a folder on the device, such as /sdcard/Download: --to FOLDER"};
        } else if (a == "--all-devices") {
            options.allDevices = true;
        } else if (a == "--reboot") {
            options.reboot = true;
        } else if (a == "-g" || a == "--grant") {
            options.grant = true;
        } else if (a == "--downgrade") {
            options.downgrade = true;
        } else if (a == "-h" || a == "--help") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else {
            options.files.push_back(a);
        }
    }
    return {options};
}

std::string usage() {
    return R"(Usage: vantrel [OPTIONS] FILE...
       vantrel               (no files: check the tools, list the devices, open a shell)

Puts files onto an Android device through adb:
  NAME.apk                  installed as an app
  NAME.apks, .xapk, .apkm   a split-APK bundle: the APKs that fit the device are
                            installed as one app; an .xapk's game data is copied too
  NAME.zip holding module.prop
                            a root module: copied to the device and installed by
                            Magisk, APatch or KernelSU, whichever is there
  any other file            copied to /sdcard/ (or the folder given with --to)
  a name without an extension is skipped

Options:
  -s SERIAL         the device to use, as "adb devices" names it
  --all-devices     every attached device that is ready, all at once
  -g, --grant       grant the apps all their runtime permissions
  --downgrade       allow installing an older version over a newer one
  --user ID         install for that Android user only (0 is the owner)
  --to FOLDER       copy other files into FOLDER on the device
  --reboot          reboot after installing root modules, without asking
  -h, --help        show this text
  --version         show the version
  --                every argument after it is a file

Environment: ANDROID_SERIAL names the device when -s does not.
With several devices and none chosen, the program asks (or, without a
console, lists them and stops).

The tools folder is bin/ beside the program: adb and fastboot (adb.exe,
AdbWinApi.dll, AdbWinUsbApi.dll and fastboot.exe on Windows), and 7za (or
7za.exe) there or on the search path. A relative file name is taken in the
folder the program was started in; one found only in the tools folder is
taken there.

Exit status: 0 all went well; 1 a tools folder or tool is missing, or a wrong
option; 2 a file failed or no device was ready.
)";
}
