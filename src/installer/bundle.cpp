#include "bundle.h"

#include "apk.h"
#include "bundles/choice.h"
#include "device_description.h"
#include "platform/platform.h"
#include "seven_zip.h"
#include "tools/archive.h"
#include "util/text.h"

namespace {

// toc.pb and manifest.json of real bundles take a few hundred KiB at most,
// and all the entry names of one a few KiB.
constexpr size_t kTableLimit = 16 << 20;
constexpr size_t kNamesLimit = 16 << 20;

// A private folder for what is taken out of the bundle, gone afterwards
// whatever happened, and by a signal too.
struct TemporaryFolder {
    Result<std::string> made = platform::makeTemporaryFolder();
    const std::string& path = made.value;
    ~TemporaryFolder() {
        if (!made.failure) platform::removeTemporaryFolder(path);
    }
};

// The bundle's files (folders left out), from 7-Zip's technical listing. A
// file that does not start as a ZIP archive does is refused first, and so is
// one that a password protects.
Result<std::vector<ArchiveEntry>> listBundle(Runner& tools, const FileArgument& bundle, Route route) {
    Result<std::string> start = platform::readFile(bundle.path, 4);
    if (!start.value.empty() && start.value.rfind("PK", 0) != 0) {
        if (route == Route::Apkm)
            return {{}, "This .apkm bundle is encrypted: open it with the APKMirror Installer app first (or convert it "
                        "to a plain bundle there), then install what it gives."};
        return {{}, "This bundle is not a ZIP archive, so it cannot be read."};
    }
    Result<std::vector<ArchiveEntry>> files;
    bool encrypted = false;
    size_t names = 0;
    int status = eachEntry(tools, bundle.path, [&](const ArchiveEntry& entry) {
        encrypted = encrypted || entry.encrypted;
        names += entry.path.size();
        if (!entry.folder && names <= kNamesLimit) files.value.push_back(entry);
    });
    if (status == platform::kNotStarted) return {{}, sevenZipMissing("Cannot read the bundle " + bundle.shown)};
    if (encrypted)
        return {{}, "This bundle is protected by a password, so its APKs cannot be read. Unpack it with its "
                    "password and install the APKs it holds."};
    if (names > kNamesLimit) return {{}, "This bundle lists more entries than any bundle holds, so it is refused."};
    if (status != 0 || files.value.empty())
        return {{}, "Could not read the bundle with 7za (exit status " + std::to_string(status) + ")."};
    return files;
}

// Takes entries out of the bundle one at a time, each named to 7-Zip only in
// a list file: no name from the archive is ever a path here or a word on a
// command line. Each goes to a file named by its number.
class Unpacker {
public:
    Unpacker(Runner& tools, const std::string& bundle, const std::string& folder,
             const std::vector<ArchiveEntry>& files)
        : tools_(tools), bundle_(bundle), folder_(folder), files_(files),
          list_(platform::temporaryFile(folder, 0, ".list")) {}

    // A table of contents (toc.pb, manifest.json), read into memory up to a bound.
    Result<std::string> read(const std::string& entry) {
        Output table;
        if (!platform::writeFile(list_, listFileText(entry)))
            table = output(tools_, readEntryCommand(bundle_, list_), kTableLimit);
        if (table.cut)
            return {{}, "The bundle's " + printable(entry) + " is too large to be a bundle's table of contents "
                        "(more than 16 MiB), so the bundle is refused."};
        if (table.status != 0 || table.bytes.empty())
            return {{}, "Could not read " + printable(entry) + " from the bundle."};
        return {table.bytes};
    }

    // The entry in the file number of that extension; its path, or why not.
    Result<std::string> extract(const std::string& entry, size_t number, const std::string& extension) {
        std::string target = platform::temporaryFile(folder_, number, extension);
        int status = platform::kNotStarted;
        if (!platform::writeFile(list_, listFileText(entry)))
            status = runQuietly(tools_, extractEntryCommand(bundle_, list_, target));
        // 7-Zip that finds no entry of the name still ends well, having
        // written nothing; two of one name it writes one after the other.
        std::optional<uint64_t> size = platform::fileSize(target), listed = listedSize(entry);
        if (status != 0 || !size || (listed ? *size != *listed : *size == 0))
            return {{}, "Could not unpack " + printable(entry) + " from the bundle with 7za."};
        return {target};
    }

private:
    std::optional<uint64_t> listedSize(const std::string& entry) const {
        for (const ArchiveEntry& file : files_) {
            if (file.path == entry) return file.size;
        }
        return {};
    }

    Runner& tools_;
    const std::string& bundle_;
    const std::string& folder_;
    const std::vector<ArchiveEntry>& files_;
    std::string list_;
};

Failure pushExpansions(DeviceRun& run, const std::vector<Expansion>& expansions,
                       const std::vector<std::string>& files) {
    for (size_t i = 0; i < expansions.size(); ++i) {
        std::string target = "/sdcard/" + expansions[i].installPath;
        run.console.say("Copying game data to " + target + "\n");
        show(run.tools, run.console, makeFolderCommand(run.target, target.substr(0, target.rfind('/'))));
        if (show(run.tools, run.console, pushCommand(run.target, files[i], target)) != 0)
            return "Failed to copy the game data " + printable(expansions[i].entry) + " to the device.";
    }
    return {};
}

bool unpackAndInstall(DeviceRun& run, const FileArgument& bundle, Unpacker& unpacker, const BundleChoice& choice,
                      const DeviceSpec& device, const InstallOptions& options) {
    if (!choice.leftOut.empty()) run.console.say("Left out: " + printable(joined(choice.leftOut, ", ")) + "\n");
    std::vector<std::string> apks, obbs;
    for (size_t i = 0; i < choice.apks.size(); ++i) {
        Result<std::string> apk = unpacker.extract(choice.apks[i], i, ".apk");
        if (apk.failure) return failedWith(run, *apk.failure);
        apks.push_back(apk.value);
    }
    for (size_t i = 0; i < choice.expansions.size(); ++i) {
        Result<std::string> obb = unpacker.extract(choice.expansions[i].entry, i, ".obb");
        if (obb.failure) return failedWith(run, *obb.failure);
        obbs.push_back(obb.value);
    }
    // Before Android 5 there are no split installs: the set then holds one
    // standalone APK for such a device.
    bool single = device.sdk > 0 && device.sdk < 21 && apks.size() == 1;
    ToolCall install = single ? apkCommand(run.target, apks[0], options)
                                 : installMultipleCommand(run.target, apks, options);
    if (!platform::fitsCommandLine(install.words))
        return failedWith(run, "The command line for " + bundle.shown + " would be longer than " +
                                   platform::commandLineLimit() + ": it has too many APKs for one install.");
    run.console.say("Installing " + printable(joined(choice.apks, ", ")) + "\n");
    InstallOutcome outcome = runInstall(run, install);
    if (!outcome.succeeded) {
        explainRefusal(run, "", outcome.failure, options, false);
        return false;
    }
    ++run.counters.apkCount;
    if (Failure failure = pushExpansions(run, choice.expansions, obbs)) return failedWith(run, *failure);
    return true;
}

}  // namespace

bool installBundle(DeviceRun& run, const FileArgument& bundle, Route route, const InstallOptions& options) {
    run.console.say("Installing bundle: " + bundle.shown + "\n");
    Result<std::vector<ArchiveEntry>> files = listBundle(run.tools, bundle, route);
    if (files.failure) return failedWith(run, *files.failure);
    TemporaryFolder folder;
    if (folder.made.failure) return failedWith(run, *folder.made.failure);
    Result<DeviceSpec> device = askDevice(run);
    if (device.failure) return failedWith(run, *device.failure);
    Unpacker unpacker(run.tools, bundle.path, folder.path, files.value);
    std::vector<std::string> entries;
    for (const ArchiveEntry& file : files.value) entries.push_back(file.path);
    Result<BundleChoice> choice =
        chooseApks(entries, [&](const std::string& entry) { return unpacker.read(entry); }, device.value);
    if (choice.failure) return failedWith(run, printable(*choice.failure));
    return unpackAndInstall(run, bundle, unpacker, choice.value, device.value, options);
}
