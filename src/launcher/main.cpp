#include <string>
#include <vector>

#include "console.h"
#include "identity.h"
#include "installer/batch.h"
#include "interactive.h"
#include "options.h"
#include "platform/platform.h"
#include "startup.h"

namespace {

BatchSettings batchSettings(const Options& options) {
    BatchSettings settings;
    settings.homePage = kHomePage;
    settings.devices.serial = options.serial.empty() ? platform::environmentVariable("ANDROID_SERIAL") : options.serial;
    settings.devices.allDevices = options.allDevices;
    settings.devices.console = platform::inputIsConsole();
    settings.install = {options.grant, options.downgrade, options.user};
    if (!options.pushFolder.empty()) settings.pushFolder = options.pushFolder;
    settings.reboot = options.reboot;
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(platform::arguments(argc, argv));
    if (!options.error.empty()) {
        platform::printError(options.error + "\nSee vantrel --help.\n");
        return 1;
    }
    if (options.help || options.version) {
        platform::print(options.help ? usage() : std::string("Vantrel ") + kVersion + "\n");
        return 0;
    }
    // A relative name is the user's, from where the program was started: found
    // there before the program moves into its tools folder.
    std::vector<FileArgument> files;
    for (const std::string& name : options.files) files.push_back({platform::fullPathIfExists(name), name});
    changeToProgramDirectory();
    setWindowTitle(titleText());
    set_text_color(2);
    if (options.files.empty()) {
        showname();
        set_text_color(7);
        checkVersions();
        showDevices();
        openShell();
        return 0;
    }
    showlogo();
    set_text_color(7);
    int status = installFiles(files, batchSettings(options));
    pausePrompt();
    return status;
}
