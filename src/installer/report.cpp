/*
 * Records each device's per-file outcomes and serializes the whole batch as one JSON document,
 * rewritten after every recorded change. A device's worker calls begin, then took for each file it
 * handles, then save. save spreads the elapsed time over those files and has Report write under
 * the shared mutex. hashDiffers can later turn pushed files into failures. The text is assembled
 * around dumped head objects whose closing brace is removed so nested arrays can follow.
 */
#include "report.h"

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "classify.h"
#include "platform/platform.h"
#include "tools/adb.h"

namespace {

// Fields in the order the README gives them.
using Json = nlohmann::ordered_json;

// UTC, to the second: "2026-12-13T22:39:46Z".
std::string timeNow() {
    // When gmtime gives no broken-down time, the buffer stays empty and the field is an empty
    // string.
    std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

// As the document names an outcome.
const char* outcomeName(Reported outcome) {
    switch (outcome) {
        case Reported::NotTried: return "not tried";
        case Reported::Installed: return "installed";
        case Reported::Pushed: return "pushed";
        case Reported::Skipped: return "skipped";
        case Reported::Failed: return "failed";
    }
    return "not tried";
}

// Names come from the file system as bytes: what is no UTF-8 becomes U+FFFD.
std::string dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// An empty string is written as JSON null, not as an empty JSON string.
Json textOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

const char* routeName(Route route) {
    switch (route) {
        case Route::Skip: return "none";
        case Route::Apk: return "app";
        case Route::Zip: return "module";
        case Route::Apks:
        case Route::Xapk:
        case Route::Apkm: return "bundle";
        case Route::Other: return "push";
    }
    return "push";
}

// What a route that did not fail did with its file: a module that no root
// manager took was copied, as any other file.
Reported doneBy(Route route, const FileOutcome& outcome) {
    // Zip route: Installed only when a root manager took the module; Other route: Pushed; every
    // remaining route counts as Installed.
    if (route == Route::Zip) return outcome.moduleInstalled ? Reported::Installed : Reported::Pushed;
    return route == Route::Other ? Reported::Pushed : Reported::Installed;
}

std::string fileLine(const PlannedFile& step, const ReportedFile& file) {
    Json line;
    line["file"] = step.file->shown;
    line["route"] = routeName(step.route);
    line["outcome"] = outcomeName(file.outcome);
    line["reason"] = file.said ? textOrNull(file.said->reason) : Json(nullptr);
    line["code"] = file.said ? textOrNull(file.said->code) : Json(nullptr);
    line["bytes"] = file.bytes == ReportedFile::kUnknownBytes ? Json(nullptr) : Json(file.bytes);
    // Seconds are rounded to milliseconds, e.g. 1.23456 becomes 1.235, and are null for a file not
    // tried or one on the Skip route.
    bool handled = file.outcome != Reported::NotTried && step.route != Route::Skip;
    line["seconds"] = handled ? Json(std::round(double(file.seconds) * 1000) / 1000) : Json(nullptr);
    return dumped(line);
}

std::string deviceHead(const Device& device) {
    Json head;
    head["serial"] = device.serial;
    head["model"] = textOrNull(device.model);
    head["transport"] = connectionOf(device);
    head["server"] = device.server.named() ? Json(nameOf(device.server)) : Json(nullptr);
    std::string text = dumped(head);
    text.pop_back();  // the files follow inside
    return text;
}

}  // namespace


void DeviceReport::begin() {
    if (!report_.wanted()) return;
    std::lock_guard<std::mutex> hold(report_.lock_);
    since_ = std::chrono::steady_clock::now();
}

void DeviceReport::took(const FileArgument& file, const FileOutcome& outcome) {
    if (!report_.wanted()) return;
    // The plan holds the batch's files in their order, one step each.
    size_t i = static_cast<size_t>(&file - report_.plan_.front().file);
    std::optional<uint64_t> bytes = platform::fileSize(file.path);
    std::lock_guard<std::mutex> hold(report_.lock_);
    ReportedFile& reported = files_[i];
    // A file counted as already there is Skipped unless it failed, since failure is checked first.
    bool skipped = outcome.counted.alreadyThere > 0;
    reported.outcome = outcome.failed ? Reported::Failed
                       : skipped      ? Reported::Skipped
                                      : doneBy(report_.plan_[i].route, outcome);
    reported.bytes = bytes.value_or(ReportedFile::kUnknownBytes);
    // Only failed or skipped files get a Said; an outcome without one still gets an empty Said, so
    // fileLine writes null reason and code.
    if (outcome.failed || skipped)
        reported.said.reset(new ReportedFile::Said(outcome.said ? *outcome.said : ReportedFile::Said{}));
    unsaved_.push_back(i);
}

void DeviceReport::hashDiffers(const std::string& path) {
    if (!report_.wanted()) return;
    std::lock_guard<std::mutex> hold(report_.lock_);
    for (size_t i = 0; i < files_.size(); ++i) {
        // Only files recorded as Pushed with this path change; changed_ makes the next save write
        // even if nothing new was taken.
        if (files_[i].outcome != Reported::Pushed || report_.plan_[i].file->path != path) continue;
        files_[i].outcome = Reported::Failed;
        files_[i].said.reset(new ReportedFile::Said{"differs on the device by its SHA-256, or could not be read", ""});
        changed_ = true;
    }
}

void DeviceReport::save() {
    if (!report_.wanted()) return;
    std::lock_guard<std::mutex> hold(report_.lock_);
    if (unsaved_.empty() && !changed_) return;
    auto now = std::chrono::steady_clock::now();
    // The time since the last save is split evenly: three files taken over 1.5 s get 0.5 s each;
    // with only changed_ set, no file is given a time.
    float each = std::chrono::duration<float>(now - since_).count() / static_cast<float>(unsaved_.size());
    for (size_t i : unsaved_) files_[i].seconds = each;
    unsaved_.clear();
    changed_ = false;
    since_ = now;
    report_.write();
}

// plan_ is kept by reference, so the plan must outlive the Report; the first document is written
// before any device is added.
Report::Report(std::string path, std::string version, const std::vector<PlannedFile>& plan)
    : path_(std::move(path)), version_(std::move(version)), plan_(plan), start_(timeNow()) {
    if (!wanted()) return;
    platform::keepDocument(path_);
    write();
}

void Report::addDevices(const std::vector<Device>& devices) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Device& device : devices) {
        // Without a report a device keeps nothing of its files.
        devices_.push_back(std::make_unique<DeviceReport>(*this, device, wanted() ? plan_.size() : 0));
        if (!wanted()) continue;
        // A name without an extension is no work for any device.
        for (size_t i = 0; i < plan_.size(); ++i) {
            // Skip-route steps are marked Skipped for every device at once, before any worker
            // runs.
            if (plan_[i].route != Route::Skip) continue;
            ReportedFile& file = devices_.back()->files_[i];
            file.outcome = Reported::Skipped;
            file.said.reset(new ReportedFile::Said{"a name without an extension is skipped", ""});
        }
    }
    write();
}

std::string Report::text(int status) const {
    Json head;
    head["program"] = "Vantrel";
    head["version"] = version_;
    head["start"] = start_;
    head["end"] = timeNow();
    head["stopped"] = status < 0;
    head["status"] = status < 0 ? Json(nullptr) : Json(status);
    std::string text = dumped(head);
    // Drops the closing brace so the devices array can be appended; the final "]}" closes both.
    text.pop_back();
    text += ",\"devices\":[";
    for (size_t d = 0; d < devices_.size(); ++d) {
        const DeviceReport& device = *devices_[d];
        text += (d ? ",\n" : "\n") + deviceHead(device.device_) + ",\"files\":[";
        for (size_t i = 0; i < plan_.size(); ++i) text += (i ? ",\n  " : "\n  ") + fileLine(plan_[i], device.files_[i]);
        text += "]}";
    }
    return text + "]}\n";
}

// As the document would stand if the batch stopped now. A version that
// cannot be written leaves the last one; the end says so.
void Report::write() {
    // Callers hold lock_, except the constructor, which runs before any device exists; a failed
    // rewrite is ignored here, and -1 marks the batch as stopped.
    if (wanted()) (void)platform::rewriteDocument(text(-1));
}

Failure Report::finish(int status) {
    if (!wanted()) return {};
    std::lock_guard<std::mutex> hold(lock_);
    // The real status replaces the stopped marker; a rewrite failure is returned before the
    // document is finished.
    if (Failure failure = platform::rewriteDocument(text(status))) return failure;
    return platform::finishDocument();
}
