/*
 * Checks the JSON document a Report writes from a plan of files and routes, with devices added and
 * each device's outcomes recorded through took. The tests read the text back and compare each
 * file's route and outcome names, reason, code and byte count. They also cover the partial
 * document save leaves before finish and the final one finish puts in its place. Further cases
 * cover copies that hashDiffers fails and names that are no UTF-8.
 */
#include "installer/report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "files_on_disk.h"

namespace {

using Json = nlohmann::json;

// A failure with its reason and code kept; empty strings come out as null in the document, as the
// case failed without a word shows.
FileOutcome failedBy(const std::string& reason, const std::string& code) {
    FileOutcome outcome;
    outcome.failed = true;
    outcome.said = FileOutcome::Said{reason, code};
    return outcome;
}

// Counts the file as already there with a reason and no code, which the document names skipped
// with that reason.
FileOutcome heldAlready() {
    FileOutcome outcome;
    outcome.counted.alreadyThere = 1;
    outcome.said = FileOutcome::Said{"already on the phone", ""};
    return outcome;
}

// Marks the module installed; under Route::Zip the document calls this installed, while a Zip
// outcome without it is pushed.
FileOutcome moduleTaken() {
    FileOutcome outcome;
    outcome.moduleInstalled = true;
    return outcome;
}

struct Case {
    Route route;
    std::optional<FileOutcome> outcome;  // none: the batch never reached it
    // The expected route and outcome strings; reason and code are Json so that nullptr stands for
    // a null field.
    const char* route_;
    const char* outcome_;
    Json reason, code;
};

// What each route's outcome is called, and what a failure carries.
TEST(Report, EachRouteAndOutcomeIsNamedForScripts) {
    const std::vector<Case> cases = {
        {Route::Apk, FileOutcome{}, "app", "installed", nullptr, nullptr},
        {Route::Apk, failedBy("No room.", "INSTALL_FAILED_INSUFFICIENT_STORAGE"), "app", "failed", "No room.",
         "INSTALL_FAILED_INSUFFICIENT_STORAGE"},
        {Route::Xapk, FileOutcome{}, "bundle", "installed", nullptr, nullptr},
        {Route::Zip, moduleTaken(), "module", "installed", nullptr, nullptr},
        // No root manager took it: it was copied as any other file.
        {Route::Zip, FileOutcome{}, "module", "pushed", nullptr, nullptr},
        {Route::Other, FileOutcome{}, "push", "pushed", nullptr, nullptr},
        // With --sync: what the device held already.
        {Route::Other, heldAlready(), "push", "skipped", "already on the phone", nullptr},
        // Failed without a word of its own.
        {Route::Other, failedBy("", ""), "push", "failed", nullptr, nullptr},
        {Route::Other, std::nullopt, "push", "not tried", nullptr, nullptr},
        {Route::Skip, std::nullopt, "none", "skipped", "a name without an extension is skipped", nullptr},
    };
    // One file per case; file i holds i+1 bytes, which is what the bytes check expects.
    Files files(cases.size());
    std::vector<PlannedFile> plan;
    // The plan keeps pointers into files.all, so the files must outlive the report.
    for (size_t i = 0; i < cases.size(); ++i) plan.push_back({&files.all[i], cases[i].route});
    Report report(platform::pathIn(files.folder, "out.json"), "2.9", plan);
    report.addDevices({Device{"R58M1", "device", "SM_G991B", true, {}}});
    for (size_t i = 0; i < cases.size(); ++i) {
        // Cases without an outcome never reach took: an Other file is then not tried, and a Skip
        // file is skipped with its own reason.
        if (cases[i].outcome) report.device(0).took(files.all[i], *cases[i].outcome);
    }
    Json device = Json::parse(report.text(-1))["devices"][0];
    EXPECT_EQ(device["serial"], "R58M1");
    EXPECT_EQ(device["transport"], "USB");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Json& file = device["files"][i];
        SCOPED_TRACE(file.dump());
        EXPECT_EQ(file["route"], cases[i].route_);
        EXPECT_EQ(file["outcome"], cases[i].outcome_);
        EXPECT_EQ(file["reason"], cases[i].reason);
        EXPECT_EQ(file["code"], cases[i].code);
        // Sizes on the computer, for every file the batch handled.
        EXPECT_EQ(file["bytes"], cases[i].outcome ? Json(i + 1) : Json(nullptr));
    }
    (void)report.finish(2);
}

// Until the end, the document stands as a stopped batch's would.
TEST(Report, StandsAsStoppedUntilItsEndAndIsNamedThen) {
    Files files(2);
    std::vector<PlannedFile> plan{{&files.all[0], Route::Other}, {&files.all[1], Route::Other}};
    std::string path = platform::pathIn(files.folder, "out.json");
    Report report(path, "2.9", plan);
    report.addDevices({Device{"R58M1", "device", "", true, {}}});
    // begin, one took, and save leave the document mid-run, with the second file not yet handled.
    report.device(0).begin();
    report.device(0).took(files.all[0], FileOutcome{});
    report.device(0).save();
    // save writes only to the path with kDocumentPart added; the named path appears only at
    // finish.
    EXPECT_FALSE(platform::exists(path));
    Json kept = Json::parse(platform::readFile(path + platform::kDocumentPart).value);
    EXPECT_EQ(kept["stopped"], true);
    // While unfinished, stopped is true and status is null, and the empty model given comes out
    // null.
    EXPECT_EQ(kept["status"], nullptr);
    EXPECT_EQ(kept["devices"][0]["model"], nullptr);
    EXPECT_EQ(kept["devices"][0]["files"][0]["outcome"], "pushed");
    EXPECT_EQ(kept["devices"][0]["files"][1]["outcome"], "not tried");

    // finish(0) writes the named path with stopped false and status 0, and leaves neither the part
    // nor the new file behind.
    EXPECT_FALSE(report.finish(0));
    Json done = Json::parse(platform::readFile(path).value);
    EXPECT_EQ(done["stopped"], false);
    EXPECT_EQ(done["status"], 0);
    EXPECT_FALSE(platform::exists(path + platform::kDocumentPart));
    EXPECT_FALSE(platform::exists(path + platform::kDocumentNew));
}

// --verify finds a copy wrong after the batch: pushed becomes failed, and
// a file that failed already keeps its own reason.
TEST(Report, AHashFoundWrongFailsThePushedCopiesOfThatFile) {
    Files files(2);
    std::vector<PlannedFile> plan{{&files.all[0], Route::Other}, {&files.all[1], Route::Other}};
    Report report(platform::pathIn(files.folder, "out.json"), "2.9", plan);
    report.addDevices({Device{"R58M1", "device", "", true, {}}});
    report.device(0).took(files.all[0], FileOutcome{});
    report.device(0).took(files.all[1], failedBy("did not arrive whole.", ""));
    // hashDiffers finds each entry by the file's path on the computer.
    report.device(0).hashDiffers(files.all[0].path);
    report.device(0).hashDiffers(files.all[1].path);
    Json list = Json::parse(report.text(0))["devices"][0]["files"];
    EXPECT_EQ(list[0]["outcome"], "failed");
    EXPECT_NE(list[0]["reason"].get<std::string>().find("SHA-256"), std::string::npos);
    EXPECT_EQ(list[1]["reason"], "did not arrive whole.");
    (void)report.finish(2);
}

// Names are the file system's bytes: the document stays JSON.
TEST(Report, ANameThatIsNoUtf8StaysJson) {
    Files files(1);
    // The lone byte 0xE9 is no valid UTF-8; the document carries U+FFFD, whose bytes are EF BF BD,
    // in its place.
    files.all[0].shown = "caf\xE9.txt";
    std::vector<PlannedFile> plan{{&files.all[0], Route::Other}};
    Report report(platform::pathIn(files.folder, "out.json"), "2.9", plan);
    report.addDevices({Device{"R58M1", "device", "", true, {}}});
    EXPECT_EQ(Json::parse(report.text(0))["devices"][0]["files"][0]["file"], "caf\xEF\xBF\xBD.txt");
    (void)report.finish(0);
}

}  // namespace
