#include "bundle.h"

#include "apk.h"
#include "bundles/choice.h"
#include "device_description.h"
#include "platform/platform.h"
#include "seven_zip.h"
#include "tools/archive.h"
#include "util/text.h"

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
// begins "Path = NAME" after the line of dashes that ends the header. A
// file that does not start as a ZIP archive does is refused first.
Result<std::vector<std::string>> listBundle(Runner& tools, const FileArgument& bundle, Route route) {
    Result<std::string> start = platform::readFile(bundle.path, 4);
    if (!start.value.empty() && start.value.rfind("PK", 0) != 0) {
        if (route == Route::Apkm)
            return {{}, "This .apkm bundle is encrypted: open it with the APKMirror Installer app first (or convert it "
                        "to a plain bundle there), then install what it gives."};
        return {{}, "This bundle is not a ZIP archive, so it cannot be read."};
    }
    Result<std::vector<std::string>> entries;
    bool inEntries = false;
    int status = tools.eachLine(entryListCommand(bundle.path), [&](const std::string& line) {
        if (line == "----------") inEntries = true;
        else if (inEntries && line.rfind("Path = ", 0) == 0) entries.value.push_back(line.substr(7));
    });
    if (platform::notFound(status)) return {{}, sevenZipMissing("Cannot read the bundle " + bundle.shown)};
    if (status != 0 || entries.value.empty())
        return {{}, "Could not read the bundle with 7za (exit status " + std::to_string(status) + ")."};
    return entries;
}

Failure pushExpansions(DeviceRun& run, const std::string& folder, const std::vector<Expansion>& expansions) {
    for (const Expansion& expansion : expansions) {
        std::string target = "/sdcard/" + expansion.installPath;
        run.tools.say("Copying game data to " + target + "\n");
        run.tools.run(makeFolderCommand(run.target, target.substr(0, target.rfind('/'))));
        if (run.tools.run(pushCommand(run.target, platform::pathIn(folder, expansion.entry), target)) != 0)
            return "Failed to copy the game data " + expansion.entry + " to the device.";
    }
    return {};
}

bool unpackAndInstall(DeviceRun& run, const std::string& path, const std::string& folder,
                      const BundleChoice& choice, const DeviceSpec& device, const InstallOptions& options) {
    if (!choice.leftOut.empty()) run.tools.say("Left out: " + joined(choice.leftOut, ", ") + "\n");
    std::vector<std::string> wanted = choice.apks;
    for (const Expansion& expansion : choice.expansions) wanted.push_back(expansion.entry);
    if (run.tools.runQuietly(extractCommand(path, folder, wanted)) != 0)
        return failedWith(run, "Could not unpack the APKs from the bundle with 7za.");
    std::vector<std::string> apks;
    for (const std::string& apk : choice.apks) apks.push_back(platform::pathIn(folder, apk));
    run.tools.say("Installing " + joined(choice.apks, ", ") + "\n");
    // Before Android 5 there are no split installs: the set then holds one
    // standalone APK for such a device.
    bool single = device.sdk > 0 && device.sdk < 21 && apks.size() == 1;
    InstallOutcome outcome = runInstall(run, single ? apkCommand(run.target, apks[0], options)
                                                    : installMultipleCommand(run.target, apks, options));
    if (!outcome.succeeded) {
        explainRefusal(run, "", outcome.failure, options, false);
        return false;
    }
    ++run.counters.apkCount;
    if (Failure failure = pushExpansions(run, folder, choice.expansions)) return failedWith(run, *failure);
    return true;
}

}  // namespace

bool installBundle(DeviceRun& run, const FileArgument& bundle, Route route, const InstallOptions& options) {
    const std::string& path = bundle.path;
    run.tools.say("Installing bundle: " + bundle.shown + "\n");
    Result<std::vector<std::string>> entries = listBundle(run.tools, bundle, route);
    if (entries.failure) return failedWith(run, *entries.failure);
    TemporaryFolder folder;
    if (folder.path.empty()) return failedWith(run, "Could not make a temporary folder to unpack the bundle in.");
    Result<DeviceSpec> device = askDevice(run);
    if (device.failure) return failedWith(run, *device.failure);
    auto readEntry = [&](const std::string& entry) -> Result<std::string> {
        if (run.tools.runQuietly(extractCommand(path, folder.path, {entry})) == 0) {
            Result<std::string> bytes = platform::readFile(platform::pathIn(folder.path, entry));
            if (!bytes.failure) return bytes;
        }
        return {{}, "Could not read " + entry + " from the bundle."};
    };
    Result<BundleChoice> choice = chooseApks(entries.value, readEntry, device.value);
    if (choice.failure) return failedWith(run, *choice.failure);
    return unpackAndInstall(run, path, folder.path, choice.value, device.value, options);
}
