#include "bundle.h"

#include "bundle_choice.h"
#include "bundle_device.h"
#include "classify.h"
#include "platform/platform.h"
#include "seven_zip.h"
#include "split_set.h"
#include "tools/archive.h"

namespace {

// A private folder for what is taken out of the bundle, gone afterwards
// whatever happened.
struct TemporaryFolder {
    std::string path = platform::makeTemporaryFolder();
    ~TemporaryFolder() {
        if (!path.empty()) platform::removeFolder(path);
    }
};

// The entry names, from 7-Zip's technical listing: each entry's block
// begins "Path = NAME" after the line of dashes that ends the header.
int listEntries(const std::string& bundle, std::vector<std::string>& entries) {
    bool inEntries = false;
    return platform::readLines(entryListCommand(bundle), [&](const std::string& line) {
        if (line == "----------") inEntries = true;
        else if (inEntries && line.rfind("Path = ", 0) == 0) entries.push_back(line.substr(7));
        return false;
    });
}

// A command's whole output; its exit status in status.
std::string outputOf(const std::string& command, int& status) {
    std::string text;
    status = platform::readLines(command, [&](const std::string& line) {
        text += line + "\n";
        return false;
    });
    return text;
}

bool askDevice(const Target& target, DeviceSpec& device) {
    int status;
    std::string properties = outputOf(propertiesCommand(target), status);
    if (status != 0 || properties.empty()) return false;
    device = deviceSpecFromProps(properties);
    if (device.density == 0) device.density = densityFromWm(outputOf(densityCommand(target), status));
    return true;
}

bool pushExpansions(DeviceRun& run, const std::string& folder, const std::vector<Expansion>& expansions) {
    for (const Expansion& expansion : expansions) {
        std::string target = "/sdcard/" + expansion.installPath;
        say(run, "Copying game data to " + target + "\n");
        runTool(run, makeFolderCommand(run.target, target.substr(0, target.rfind('/'))));
        if (runTool(run, pushCommand(run.target, platform::pathIn(folder, expansion.entry), target)) != 0) {
            say(run, "Failed to copy the game data " + expansion.entry + " to the device.\n");
            return false;
        }
    }
    return true;
}

}  // namespace

bool installBundle(DeviceRun& run, const FileArgument& bundle, const InstallOptions& options) {
    const std::string& path = bundle.path;
    say(run, "Installing bundle: " + bundle.shown + "\n");
    std::string start;
    platform::readFile(path, start, 4);
    if (!start.empty() && start.rfind("PK", 0) != 0) {
        say(run, routeOf(bundle.shown) == Route::Apkm ? "This .apkm bundle is encrypted: open it with the APKMirror Installer app first (or convert it "
                        "to a plain bundle there), then install what it gives.\n"
                      : "This bundle is not a ZIP archive, so it cannot be read.\n");
        return false;
    }
    std::vector<std::string> entries;
    int status = listEntries(path, entries);
    if (platform::notFound(status)) {
        saySevenZipMissing(run, "Cannot read the bundle " + bundle.shown);
        return false;
    }
    if (status != 0 || entries.empty()) {
        say(run, "Could not read the bundle with 7za (exit status " + std::to_string(status) + ").\n");
        return false;
    }
    TemporaryFolder folder;
    if (folder.path.empty()) {
        say(run, "Could not make a temporary folder to unpack the bundle in.\n");
        return false;
    }
    DeviceSpec device;
    if (!askDevice(run.target, device)) {
        say(run, "Could not ask the device for its properties (adb shell getprop failed), so the APKs that fit it "
                 "cannot be chosen.\n");
        return false;
    }
    auto readEntry = [&](const std::string& entry, std::string& bytes) {
        return platform::run(extractCommand(path, folder.path, {entry})) == 0 &&
               platform::readFile(platform::pathIn(folder.path, entry), bytes);
    };
    BundleChoice choice = chooseApks(entries, readEntry, device);
    if (!choice.error.empty()) {
        say(run, choice.error + "\n");
        return false;
    }
    if (!choice.leftOut.empty()) {
        say(run, "Left out, since the device cannot be asked which one it needs: " + listed(choice.leftOut) + "\n");
    }
    std::vector<std::string> wanted = choice.apks;
    for (const Expansion& expansion : choice.expansions) wanted.push_back(expansion.entry);
    if (platform::run(extractCommand(path, folder.path, wanted)) != 0) {
        say(run, "Could not unpack the APKs from the bundle with 7za.\n");
        return false;
    }
    std::vector<std::string> apks;
    for (const std::string& apk : choice.apks) apks.push_back(platform::pathIn(folder.path, apk));
    std::string names;
    for (const std::string& apk : choice.apks) names += (names.empty() ? "" : ", ") + apk;
    say(run, "Installing " + names + "\n");
    // Before Android 5 there are no split installs: the set then holds one
    // standalone APK for such a device.
    bool single = device.sdk > 0 && device.sdk < 21 && apks.size() == 1;
    if (runTool(run, single ? apkCommand(run.target, apks[0], options)
                            : installMultipleCommand(run.target, apks, options)) != 0) {
        return false;
    }
    ++run.counters.apkCount;
    return pushExpansions(run, folder.path, choice.expansions);
}
