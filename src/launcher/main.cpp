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

// The only place that ends the program: every step below reports to it.
int main(int argc, char** argv) {
    Result<Options> parsed = parseOptions(platform::arguments(argc, argv));
    if (parsed.failure) {
        platform::printError(*parsed.failure + "\nSee vantrel --help.\n");
        return 1;
    }
    const Options& options = parsed.value;
    if (options.help || options.version) {
        platform::print(options.help ? usage() : std::string("Vantrel ") + kVersion + "\n");
        return 0;
    }
    // A relative name is the user's, from where the program was started: found
    // there before the program moves into its tools folder.
    std::vector<FileArgument> files;
    for (const std::string& name : options.files) files.push_back({platform::fullPathIfExists(name), name});
    if (Failure failure = changeToProgramDirectory()) {
        platform::print(*failure + "\n");
        return 1;
    }
    platform::setTitle(titleText());
    platform::setTextColor(platform::TextColor::Green);
    if (options.files.empty()) {
        showName();
        platform::setTextColor(platform::TextColor::Normal);
        ToolRunner tools;
        if (Failure failure = findTools(tools)) {
            platform::print(*failure + "\n");
            pausePrompt();
            return 1;
        }
        showVersions(tools);
        showDevices(tools);
        openShell(tools);
        return 0;
    }
    showLogo();
    platform::setTextColor(platform::TextColor::Normal);
    int status = installFiles(files, batchSettings(options));
    pausePrompt();
    return status;
}
