#include "bundle.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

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
    if (names > kNamesLimit || status == kAnswerTooLong)
        return {{}, "This bundle lists more entries than any bundle holds, so it is refused."};
    if (status != 0 || files.value.empty())
        return {{}, "Could not read the bundle with 7za (exit status " + std::to_string(status) + ")."};
    return files;
}

// An entry to take out of the bundle, and the file of our own name it goes to.
struct Unpacked {
    std::string entry;
    std::string target;
};

// Cuts 7-Zip's output, the entries one after the other in the archive's
// order, into files: each entry's listed size goes to every file that
// wants it.
class Cutter {
public:
    struct Cut {
        const ArchiveEntry* entry;
        std::vector<std::string> targets;
    };

    explicit Cutter(std::vector<Cut> cuts) : cuts_(std::move(cuts)) { openNext(); }

    // False when a file did not take the piece, or 7-Zip wrote more than it listed.
    bool add(std::string_view piece) {
        while (!piece.empty()) {
            if (broken_ || at_ == cuts_.size()) return false;
            size_t part = static_cast<size_t>(std::min<uint64_t>(piece.size(), left_));
            for (std::ofstream& out : open_) out.write(piece.data(), static_cast<std::streamsize>(part));
            piece.remove_prefix(part);
            left_ -= part;
            if (left_ == 0 && closeAll()) openNext();
        }
        return !broken_;
    }

    bool whole() const { return !broken_ && at_ == cuts_.size(); }
    bool broken() const { return broken_; }
    // The bytes that the entries from the first not yet written whole take in their files.
    uint64_t bytesFrom(size_t first) const {
        uint64_t bytes = 0;
        for (size_t i = first; i < cuts_.size(); ++i) bytes += *cuts_[i].entry->size * cuts_[i].targets.size();
        return bytes;
    }
    uint64_t left() const { return bytesFrom(at_); }
    uint64_t all() const { return bytesFrom(0); }
    // The entry being written, else the last one.
    const ArchiveEntry& current() const { return *cuts_[std::min(at_, cuts_.size() - 1)].entry; }

private:
    // The next entry's files; an empty entry's are done at once.
    void openNext() {
        while (at_ < cuts_.size()) {
            for (const std::string& target : cuts_[at_].targets) open_.push_back(platform::createFile(target));
            left_ = *cuts_[at_].entry->size;
            if (left_ > 0 || !closeAll()) return;
        }
    }

    // The entry's files, done; false when one of them could not be written.
    bool closeAll() {
        for (std::ofstream& out : open_) {
            out.close();
            broken_ = broken_ || out.fail();
        }
        open_.clear();
        if (!broken_) ++at_;
        return !broken_;
    }

    std::vector<Cut> cuts_;
    size_t at_ = 0;
    bool broken_ = false;
    uint64_t left_ = 0;
    std::vector<std::ofstream> open_;
};

// Takes entries out of the bundle, each named to 7-Zip only in a list file:
// no name from the archive is ever a path here or a word on a command line.
class Unpacker {
public:
    // dryRun: the unpacking call is shown, not made.
    Unpacker(Runner& tools, bool dryRun, const std::string& bundle, const std::string& folder,
             const std::vector<ArchiveEntry>& files)
        : tools_(tools), dryRun_(dryRun), bundle_(bundle), files_(files), folder_(folder),
          list_(platform::temporaryFile(folder, 0, ".list")) {}

    // A table of contents (toc.pb, manifest.json), read into memory up to a bound.
    Result<std::string> read(const std::string& entry) {
        if (Failure unwritten = platform::writeFile(list_, listFileText(entry))) {
            uint64_t whole = 0;
            for (const ArchiveEntry& file : files_) whole += file.size.value_or(0);
            if (Failure full = diskFull(whole, whole)) return {{}, *full};
            return {{}, "Could not read " + printable(entry) + " from the bundle: " + *unwritten};
        }
        Output table = output(tools_, readEntryCommand(bundle_, list_), kTableLimit);
        if (table.cut)
            return {{}, "The bundle's " + printable(entry) + " is too large to be a bundle's table of contents "
                        "(more than 16 MiB), so the bundle is refused."};
        if (table.status != 0 || table.bytes.empty())
            return {{}, "Could not read " + printable(entry) + " from the bundle."};
        return {table.bytes};
    }

    // The entries into their files, all in one 7-Zip run; why not.
    Failure extract(const std::vector<Unpacked>& wanted) {
        if (wanted.empty()) return {};
        std::map<size_t, std::vector<std::string>> byPlace;  // place in the listing: the files it goes to
        for (const Unpacked& file : wanted) {
            std::optional<size_t> place = placeOf(file.entry);
            if (!place || !files_[*place].size) return couldNotUnpack(file.entry);
            byPlace[*place].push_back(file.target);
        }
        std::string list;
        std::vector<std::string> into;  // for a dry run: what goes where
        std::vector<Cutter::Cut> cuts;
        for (auto& [place, targets] : byPlace) {
            list += listFileText(files_[place].path);
            for (const std::string& target : targets)
                into.push_back(printable(files_[place].path) + " to " + fileNameOf(target, "/\\"));
            cuts.push_back({&files_[place], std::move(targets)});
        }
        Cutter cutter(std::move(cuts));
        if (Failure unwritten = platform::writeFile(list_, list)) {
            if (Failure full = diskFull(cutter.left(), cutter.all())) return full;
            return couldNotUnpack(cutter.current().path);
        }
        bool cutOff = false;
        ToolCall unpack = onCondition(unpackEntriesCommand(bundle_, list_), "unpacking " + joined(into, ", "));
        int status = eachPiece(tools_, unpack, [&](std::string_view piece) {
            cutOff = !cutter.add(piece);
            return cutOff;
        });
        if (dryRun_) return {};
        // 7-Zip writes nothing for a name it does not find, and every entry
        // of a name that two share: what it wrote must be what it listed.
        if (cutter.broken()) {
            if (Failure full = diskFull(cutter.left(), cutter.all())) return full;
        }
        if (status != 0 || cutOff || !cutter.whole()) return couldNotUnpack(cutter.current().path);
        return {};
    }

private:
    std::optional<size_t> placeOf(const std::string& entry) const {
        for (size_t i = 0; i < files_.size(); ++i) {
            if (files_[i].path == entry) return i;
        }
        return {};
    }

    static Failure couldNotUnpack(const std::string& entry) {
        return "Could not unpack " + printable(entry) + " from the bundle with 7za.";
    }

    // Once a file of the private folder could not be written: that the disk
    // is full, when it has less room than what was still to be written
    // (left), and how much unpacking takes there in all.
    Failure diskFull(uint64_t left, uint64_t needed) const {
        std::optional<uint64_t> room = platform::freeSpace(folder_);
        if (!room || *room >= left) return {};
        std::string base = folder_.substr(0, folder_.find_last_of("/\\"));
        return "The disk that holds the folder for temporary files (" + (base.empty() ? folder_ : base) +
               ") is full: unpacking the bundle needs " + sizeText(needed) + " there. Make room on that disk, or "
               "set the folder for temporary files to one on another disk (TMPDIR; on Windows TMP and TEMP), and "
               "try again.";
    }

    Runner& tools_;
    bool dryRun_;
    const std::string& bundle_;
    const std::vector<ArchiveEntry>& files_;
    std::string folder_;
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

// Before Android 5 there are no split installs: the set then holds one
// standalone APK for such a device.
ToolCall installCommand(const DeviceRun& run, const std::vector<std::string>& apks, const DeviceSpec& device,
                           const InstallOptions& options) {
    bool single = device.sdk > 0 && device.sdk < 21 && apks.size() == 1;
    return single ? apkCommand(run.target, apks[0], options) : installMultipleCommand(run.target, apks, options);
}

// What the choice comes to on the device: each chosen entry goes to a file
// named by its number, and one call installs the APKs.
struct Steps {
    std::vector<Unpacked> unpacked;
    std::vector<std::string> apks, obbs;
    ToolCall install;
};

// The install line that names the files is known to fit before anything is
// taken out.
Result<Steps> stepsOf(DeviceRun& run, const FileArgument& bundle, const std::string& folder,
                      const BundleChoice& choice, const DeviceSpec& device, const InstallOptions& options) {
    Steps steps;
    for (size_t i = 0; i < choice.apks.size(); ++i) {
        steps.apks.push_back(platform::temporaryFile(folder, i, ".apk"));
        steps.unpacked.push_back({choice.apks[i], steps.apks.back()});
    }
    for (size_t i = 0; i < choice.expansions.size(); ++i) {
        steps.obbs.push_back(platform::temporaryFile(folder, i, ".obb"));
        steps.unpacked.push_back({choice.expansions[i].entry, steps.obbs.back()});
    }
    steps.install = installCommand(run, steps.apks, device, options);
    if (!platform::fitsCommandLine(steps.install.words))
        return {{}, "The command line for " + bundle.shown + " would be longer than " + platform::commandLineLimit() +
                        ": it has too many APKs for one install."};
    return {std::move(steps)};
}

FileOutcome unpackAndInstall(DeviceRun& run, const FileArgument& bundle, const std::string& folder, Unpacker& unpacker,
                         const BundleChoice& choice, const DeviceSpec& device, const InstallOptions& options) {
    if (!choice.leftOut.empty()) run.console.say("Left out: " + printable(joined(choice.leftOut, ", ")) + "\n");
    Result<Steps> steps = stepsOf(run, bundle, folder, choice, device, options);
    if (steps.failure) return failedWith(run, *steps.failure);
    const auto& [unpacked, apks, obbs, install] = steps.value;
    if (Failure failure = unpacker.extract(unpacked)) return failedWith(run, *failure);
    if (run.sync) {
        if (std::optional<std::string> app = bundleInstalledAlready(run, apks, options.user))
            return leftAlone(run, bundle, "already installed: " + *app);
    }
    run.console.say("Installing " + printable(joined(choice.apks, ", ")) + "\n");
    InstallOutcome outcome = runInstall(run, install);
    FileOutcome done;
    if (!outcome.succeeded) {
        std::string reason;
        explainRefusal(run, "", outcome.failure, options, false, &reason);
        done.said = FileOutcome::Said{reason, outcome.failure.code};
        done.failed = true;
        return done;
    }
    done.counted.apkCount = 1;
    if (Failure failure = pushExpansions(run, choice.expansions, obbs)) return failedWith(run, *failure, done);
    return done;
}

// Then what is done with the choice, in the private folder that is still there.
using WithChoice = std::function<FileOutcome(const std::string& folder, Unpacker& unpacker, const BundleChoice& choice,
                                         const DeviceSpec& device)>;

// Lists the bundle, asks the device, reads toc.pb or manifest.json and
// chooses the APKs that fit.
FileOutcome choose(DeviceRun& run, const FileArgument& bundle, Route route, const WithChoice& then) {
    Result<std::vector<ArchiveEntry>> files = listBundle(run.tools, bundle, route);
    if (files.failure) return failedWith(run, *files.failure);
    TemporaryFolder folder;
    if (folder.made.failure) return failedWith(run, *folder.made.failure);
    Result<DeviceSpec> device = askDevice(run);
    if (device.failure) return failedWith(run, *device.failure);
    Unpacker unpacker(run.tools, run.dryRun, bundle.path, folder.path, files.value);
    std::vector<std::string> entries;
    for (const ArchiveEntry& file : files.value) entries.push_back(file.path);
    Result<BundleChoice> choice =
        chooseApks(entries, [&](const std::string& entry) { return unpacker.read(entry); }, device.value);
    if (choice.failure) return failedWith(run, printable(*choice.failure));
    return then(folder.path, unpacker, choice.value, device.value);
}

}  // namespace

FileOutcome installBundle(DeviceRun& run, const FileArgument& bundle, Route route, const InstallOptions& options) {
    run.console.say("Installing bundle: " + bundle.shown + "\n");
    return choose(run, bundle, route, [&](const std::string& folder, Unpacker& unpacker, const BundleChoice& choice,
                                          const DeviceSpec& device) {
        return unpackAndInstall(run, bundle, folder, unpacker, choice, device, options);
    });
}
