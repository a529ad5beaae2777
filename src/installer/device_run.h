// One device as the routes see it: where its calls go, and what was asked
// of it or pushed to it once. Its runner starts its tools; its console shows
// their lines and asks the person there; its clock times its waits. What
// the routes did is theirs to answer (FileOutcome) and the batch's alone to
// record.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bundles/device_props.h"
#include "file_argument.h"
#include "platform/platform.h"
#include "tools/adb.h"
#include "tools/device_console.h"
#include "tools/runner.h"
#include "util/boxed.h"

// What the batch has handled on one device: commands run, not successes.
struct Counters {
    int apkCount = 0;
    int zipCount = 0;
    int fileCount = 0;
    int alreadyThere = 0;  // with --sync: files the device held already, so left alone

    Counters& operator+=(const Counters& more) {
        apkCount += more.apkCount;
        zipCount += more.zipCount;
        fileCount += more.fileCount;
        alreadyThere += more.alreadyThere;
        return *this;
    }
};


// An APK that the app installed on the device kept out, which removing that
// app first would let in; kept for the question after the run.
struct Refusal {
    FileArgument apk;
    std::string package;
    std::string code;  // as adb printed it
};

// With --sync: the batch's APKs that the device holds installed already,
// each with its app ("com.example 2.1").
using AppsThere = std::unordered_map<const FileArgument*, std::string>;

struct DeviceRun {
    DeviceRun(Runner& tools, DeviceConsole& console, platform::Clock& clock, Target target = {})
        : tools(tools), console(console), clock(clock), target(std::move(target)) {}

    Runner& tools;
    DeviceConsole& console;
    platform::Clock& clock;  // every wait on the device goes through it
    Target target;
    std::string serial;  // as its server lists it, also when target names none
    bool verify = false;  // every push checked by its size, every pushed file by its hash
    // tools is a dry run's: calls that change something are printed and count
    // as done; an answer such a call would give is taken to be the one hoped for.
    bool dryRun = false;
    bool sync = false;  // what the device holds already is left alone
    AppsThere appsThere;
    // The files pushed, the batch's own, by the hash of their device path
    // case folded: a batch may push 10 000, and a name is seldom met again.
    std::unordered_multimap<size_t, const FileArgument*> pushedNames;
    // What the device told the first bundle's choice; the others ask nothing.
    std::optional<DeviceSpec> description;
    int apiLevel = 0;  // asked only for an option that depends on it; 0 when not known
    bool serverGone = false;  // its named server was lost: its other files fail untried
};

// What a route did with one file on one device, for the batch to record.
// Held for every file of a run pushed together: what few files have is boxed.
struct [[nodiscard]] FileOutcome {
    // What the summary counts for the file: a push or an APK install once
    // tried, whatever it answered; a bundle once installed; a module once a
    // root manager took it.
    Counters counted;
    bool failed = false;
    bool moduleInstalled = false;          // loads at the next reboot
    Boxed<Refusal> refusal;                // kept for the question after the run
    Boxed<std::string> toVerify;           // with --verify: the copy's device path, hashed after the batch
    // A failed APK's app ("com.example 2.1"; "" when its manifest names none),
    // where its manifest was read to explain the failure: not read again.
    Boxed<std::string> app;
    // Why it failed or was left alone, as the console said it, and adb's
    // failure code where it gave one; nothing when unsaid.
    struct Said {
        std::string reason;
        std::string code;
    };
    Boxed<Said> said;
};

// A file that failed without a word of its own: said already, or untried
// since its device's server is gone; filesSent: copies it sent all the same.
inline FileOutcome failedSilently(int filesSent = 0) {
    FileOutcome outcome;
    outcome.failed = true;
    outcome.counted.fileCount = filesSent;
    return outcome;
}

// After a failure: whether the device's named server is gone. Found gone,
// it is said once, and the device's other files fail untried.
bool serverLost(DeviceRun& run);

// Each route tells the user what it does as it goes. A step of it that
// failed gives its reason: this tells it, and marks the outcome failed.
inline FileOutcome failedWith(DeviceRun& run, const std::string& reason, FileOutcome outcome = {}) {
    run.console.say(reason + "\n");
    outcome.failed = true;
    outcome.said = FileOutcome::Said{reason, ""};
    return outcome;
}

// With --sync: a file the device holds already, left alone with one line
// that says so (why: "already on the phone").
inline FileOutcome leftAlone(DeviceRun& run, const FileArgument& file, const std::string& why) {
    run.console.say(file.shown + ": " + why + "\n");
    FileOutcome outcome;
    outcome.counted.alreadyThere = 1;
    outcome.said = FileOutcome::Said{why, ""};
    return outcome;
}
