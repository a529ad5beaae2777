// --report FILE: the batch as data for scripts. One JSON document, rewritten
// whole after each outcome the batch records (a group of files pushed
// together once), under a temporary name beside FILE; what no device has
// reached yet stands as "not tried". The end, or an interruption, gives it
// its name.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_run.h"
#include "devices/device_list.h"
#include "plan.h"
#include "util/result.h"

enum class Reported : uint8_t { NotTried, Installed, Pushed, Skipped, Failed };

// One file on one device, kept small: a batch may hold 10 000.
struct ReportedFile {
    using Said = FileOutcome::Said;
    uint64_t bytes = kUnknownBytes;
    float seconds = 0;
    Reported outcome = Reported::NotTried;
    std::unique_ptr<Said> said;  // only for a file that failed or was skipped

    static constexpr uint64_t kUnknownBytes = UINT64_MAX;
};

class Report;

// What one device did; written to by that device's worker alone.
class DeviceReport {
public:
    DeviceReport(Report& report, Device device, size_t files)
        : report_(report), device_(std::move(device)), files_(files) {}
    // The device's work begins: the first file's time counts from here.
    void begin();
    void took(const FileArgument& file, const FileOutcome& outcome);
    // With --verify: a pushed file whose copy the hashes found wrong.
    void hashDiffers(const std::string& path);
    // The document again with what this device took since the last time;
    // the time since then shared by those files, which one call handled.
    void save();

private:
    friend class Report;
    Report& report_;
    Device device_;
    std::vector<ReportedFile> files_;
    std::vector<size_t> unsaved_;
    bool changed_ = false;  // since the last save, besides what it took
    std::chrono::steady_clock::time_point since_;
};

class Report {
public:
    // Nothing is written when path is "".
    Report(std::string path, std::string version, const std::vector<PlannedFile>& plan);
    bool wanted() const { return !path_.empty(); }
    // The devices, each once, before any works; the document is written a
    // first time, every file not tried.
    void addDevices(const std::vector<Device>& devices);
    DeviceReport& device(size_t i) { return *devices_[i]; }
    // The whole batch ended with the program's exit status: the document
    // under its own name; why not.
    Failure finish(int status);
    // The JSON text of a wanted report; status < 0 for a batch stopped
    // before its end.
    std::string text(int status) const;

private:
    friend class DeviceReport;
    void write();

    std::string path_;
    std::string version_;
    const std::vector<PlannedFile>& plan_;
    std::string start_;
    std::vector<std::unique_ptr<DeviceReport>> devices_;
    std::mutex lock_;
};
