/*
 * Saves an installed app's APKs from the device before its removal and can reinstall them. The pm
 * path answer is parsed and checked, each APK is pulled into a per-call staging folder under
 * removed and checked against the device's reported size, and the base APK's manifest is read for
 * package and version code. The staging folder then replaces removed/PACKAGE-VERSIONCODE under a
 * process-wide mutex. Name checks keep both the package folder and the APK file names to plain
 * ASCII characters.
 */
#include "saved_apps.h"

#include <atomic>
#include <mutex>
#include <set>

#include "apk.h"
#include "apk_facts.h"
#include "platform/platform.h"
#include "tools/device_files.h"
#include "util/text.h"

namespace {

// pm path's answer is a line per APK.
constexpr size_t kPathsLimit = 64 * 1024;
// adb pull's few lines, or its complaint.
constexpr size_t kPullAnswerLimit = 4096;
constexpr size_t kLongestName = 255;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A line without its blanks and the carriage return of older phones.
std::string lineOf(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return trimmed(line);
}

// Windows opens a device, not a file, for such a name before a dot.
bool windowsDeviceName(const std::string& part) {
    static const std::set<std::string> names = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4",
                                                "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                                "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    return names.count(lowerCase(part)) > 0;
}

// Printable ASCII without blanks: what Android's code paths are made of.
bool plainPath(const std::string& path) {
    // Accepts e.g. /data/app/x/base.apk: it must start with '/', end in .apk, stay within 4096
    // characters, hold no space, control or non-ASCII byte, and contain no /../ segment.
    if (path.size() < 2 || path[0] != '/' || path.size() > 4096 || !endsWith(path, ".apk")) return false;
    for (char c : path) {
        if (c <= ' ' || c > '~') return false;
    }
    return path.find("/../") == std::string::npos;
}

bool plainName(const std::string& name) {
    if (name.size() > kLongestName || !endsWith(name, ".apk")) return false;
    // Only base.apk and names starting split_ keep the phone's name; savedNames renames the rest.
    if (name != "base.apk" && name.rfind("split_", 0) != 0) return false;
    for (char c : name) {
        if (!isLetter(c) && !isDigit(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

// adb's last line, where it says what went wrong (in the phone's words too).
std::string lastLine(const std::string& text) {
    std::string last;
    eachLineOf(text, [&](std::string_view line) {
        std::string one = lineOf(line);
        // Keeps the last non-empty line, then passes it through printable with a limit of 200.
        if (!one.empty()) last = one;
    });
    return printable(last, 200);
}

Failure pullWhole(DeviceRun& run, const std::string& devicePath, std::optional<uint64_t> told,
                  const std::string& path) {
    std::string name = fileNameOf(devicePath, "/");
    Output answer = output(run.tools, pullCommand(run.target, devicePath, path), kPullAnswerLimit);
    if (answer.status != 0) {
        std::string said = lastLine(answer.bytes);
        return "adb could not pull " + name + (said.empty() ? "" : " (" + said + ")");
    }
    // Without the device's size the copy cannot be checked, so the pull counts as failed.
    if (!told) return "the phone did not tell the size of " + name + ", so the copy cannot be checked";
    std::optional<uint64_t> size = platform::fileSize(path);
    // Also differs when the local size is unreadable; e.g. told 1000 and copy 998 gives "has 998
    // of its 1000 bytes".
    if (size != told) {
        return "the copy of " + name + " has " + (size ? std::to_string(*size) : "an unknown number of") + " of its " +
               std::to_string(*told) + " bytes";
    }
    return {};
}

// The version code that names the copy, read from its base APK, which must
// be the app's own.
Result<std::string> versionCodeOf(DeviceRun& run, const std::string& package, const std::string& base) {
    std::optional<ApkManifest> manifest = manifestOf(run.tools, base);
    // A manifest that cannot be read, names another package, or has a negative version code is
    // refused.
    if (!manifest || manifest->packageName != package || manifest->versionCode < 0) {
        return {"", "its base APK, as pulled, does not read as " + package};
    }
    return std::to_string(manifest->versionCode);
}

// The paths of the APKs the phone lists for the package, or why none.
Result<std::vector<std::string>> installedApks(DeviceRun& run, const std::string& package, const std::string& user) {
    Output listed = output(run.tools, packagePathCommand(run.target, package, user), kPathsLimit);
    // A cut answer, longer than kPathsLimit, is refused, since a partial list would leave APKs
    // out.
    if (listed.status != 0 || listed.cut) return {{}, "the phone did not list its APKs (pm path)"};
    return apkPathsOf(listed.bytes);
}

std::string removedFolder(const std::string& data) { return platform::pathIn(data, "removed"); }

// Pulled beside the copies first, so that a copy is only ever replaced
// whole; each device of the batch into a folder of its own.
std::string stagingFolder(const std::string& data, const std::string& package) {
    static std::atomic<unsigned> saves{0};
    // The atomic counter gives each call its own folder, e.g. com.example.app.saving-1 then -2,
    // even from concurrent device runs.
    return platform::pathIn(removedFolder(data), package + ".saving-" + std::to_string(++saves));
}

Result<SavedApp> pullInto(DeviceRun& run, const std::string& package, const std::string& user,
                          const std::string& staging) {
    Result<std::vector<std::string>> devicePaths = installedApks(run, package, user);
    if (devicePaths.failure) return {{}, devicePaths.failure};
    if (Failure made = platform::makeFolders(staging)) return {{}, made};
    std::vector<std::optional<uint64_t>> sizes = deviceFileSizes(run.tools, run.target, devicePaths.value);
    SavedApp saved{package, "", "", {}};
    // savedNames gives one name per device path, so apks and devicePaths.value share indexes.
    for (const std::string& name : savedNames(devicePaths.value)) saved.apks.push_back(platform::pathIn(staging, name));
    for (size_t i = 0; i < saved.apks.size(); ++i) {
        if (Failure failed = pullWhole(run, devicePaths.value[i], sizes[i], saved.apks[i])) return {{}, failed};
    }
    // The first listed APK is read as the base; apkPathsOf never returns an empty list without a
    // failure.
    Result<std::string> version = versionCodeOf(run, package, saved.apks[0]);
    if (version.failure) return {{}, version.failure};
    saved.versionCode = version.value;
    return saved;
}

}  // namespace

bool canNameFolder(const std::string& name) {
    if (name.empty() || name.size() > kLongestName) return false;
    size_t parts = 0;
    // Each pass takes the text up to the next dot, or the end; after the last part start passes
    // the size and the loop ends. com.example gives two parts and passes; app has one part and
    // a..b an empty one, so both fail.
    for (size_t start = 0; start <= name.size(); ++parts) {
        size_t end = std::min(name.find('.', start), name.size());
        std::string part = name.substr(start, end - start);
        // A part such as con or NUL is refused, so com.con cannot name a folder.
        if (part.empty() || !isLetter(part[0]) || windowsDeviceName(part)) return false;
        for (char c : part) {
            if (!isLetter(c) && !isDigit(c) && c != '_') return false;
        }
        start = end + 1;
    }
    return parts >= 2;
}

Result<std::vector<std::string>> apkPathsOf(const std::string& answer) {
    std::vector<std::string> paths;
    Failure odd;
    eachLineOf(answer, [&](std::string_view piece) {
        std::string line = lineOf(piece);
        if (!startsWith(line, "package:")) return;
        // Skips the eight characters of "package:".
        std::string path = line.substr(8);
        // An odd path does not stop the scan, but any one of them fails the whole list.
        if (!plainPath(path)) odd = "the phone named one of its APKs with a path that is no plain path of an APK";
        paths.push_back(path);
    });
    if (odd) return {{}, odd};
    if (paths.empty()) return {{}, "the phone listed no APK of it"};
    return paths;
}

std::vector<std::string> savedNames(const std::vector<std::string>& devicePaths) {
    std::vector<std::string> names;
    std::set<std::string> taken;  // in one case, as Windows and macOS compare names
    for (size_t i = 0; i < devicePaths.size(); ++i) {
        std::string name = fileNameOf(devicePaths[i], "/");
        // Names are compared lower-cased, so base.apk then Base.apk gives other-2.apk for the
        // second. An other- name cannot clash with a kept one, since plainName keeps only base.apk
        // and split_ names, and each index differs.
        if (!plainName(name) || !taken.insert(lowerCase(name)).second) name = "other-" + std::to_string(i + 1) + ".apk";
        names.push_back(name);
    }
    return names;
}

Result<SavedApp> saveInstalledApp(DeviceRun& run, const std::string& package, const std::string& user) {
    // Checked first because the package becomes part of a folder name.
    if (!canNameFolder(package)) return {{}, "its name is no package name that can name a folder"};
    std::string data = platform::dataFolder();
    if (data.empty()) return {{}, "this system names no folder for the user's data"};
    static std::mutex replacing;
    std::string staging = stagingFolder(data, package);
    // Clears anything left at the staging path before pulling.
    platform::removeFolder(staging);
    Result<SavedApp> saved = pullInto(run, package, user, staging);
    if (!saved.failure) {
        saved.value.folder = platform::pathIn(removedFolder(data), package + "-" + saved.value.versionCode);
        // Two device runs saving the same package version replace the same folder, so replacements
        // happen one at a time.
        std::lock_guard<std::mutex> one(replacing);
        saved.failure = platform::replaceFolder(staging, saved.value.folder);
        // The paths move from staging into the final folder, keeping each file name.
        for (std::string& apk : saved.value.apks) {
            apk = platform::pathIn(saved.value.folder, fileNameOf(apk, std::string(1, platform::pathSeparator())));
        }
    }
    platform::removeFolder(staging);
    return saved;
}

void showSave(DeviceRun& run, const std::string& package, const std::string& user) {
    std::string data = platform::dataFolder();
    if (!canNameFolder(package) || data.empty()) return;
    Result<std::vector<std::string>> devicePaths = installedApks(run, package, user);
    if (devicePaths.failure) return;
    (void)deviceFileSizes(run.tools, run.target, devicePaths.value);
    std::string staging = stagingFolder(data, package);
    std::vector<std::string> names = savedNames(devicePaths.value);
    for (size_t i = 0; i < names.size(); ++i) {
        ToolCall pull = pullCommand(run.target, devicePaths.value[i], platform::pathIn(staging, names[i]));
        (void)runQuietly(run.tools, onCondition(pull, "if the installed app keeps it out, it is saved first"));
    }
}

bool putBack(DeviceRun& run, const SavedApp& saved, const InstallOptions& options) {
    // One APK is installed alone; several go in one install-multiple session.
    ToolCall install = saved.apks.size() == 1 ? apkCommand(run.target, saved.apks[0], options)
                                              : installMultipleCommand(run.target, saved.apks, options);
    std::string app = saved.package + " (version code " + saved.versionCode + ")";
    if (!runInstall(run, install).succeeded) {
        run.console.say("Could not put the old " + app + " back on the phone; its APKs are in " + saved.folder +
                        ".\n");
        return false;
    }
    run.console.say("The old " + app + " is back on the phone, but not its data: the removal deleted it.\n");
    return true;
}
