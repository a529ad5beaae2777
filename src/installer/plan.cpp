/*
 * Classifies the batch in two passes: routeFiles routes each file by its name and runs no tool,
 * then listModules lists only the ZIPs with 7-Zip and changes that same plan in place.
 */
#include "plan.h"

#include "platform/platform.h"

std::vector<PlannedFile> routeFiles(const std::vector<FileArgument>& files) {
    std::vector<PlannedFile> plan;
    plan.reserve(files.size());
    for (const FileArgument& file : files) {
        // Each step points into files, which must outlive the plan.
        PlannedFile step{&file, routeOf(file.shown)};
        // A folder is never an archive: it is copied whole.
        if (step.route != Route::Skip && platform::isFolder(file.path)) step.route = Route::Other;
        plan.push_back(step);
    }
    return plan;
}

void listModules(Runner& tools, std::vector<PlannedFile>& plan) {
    for (PlannedFile& step : plan) {
        if (step.route != Route::Zip) continue;
        step.listed = findModuleProp(tools, step.file->path);
        if (step.listed == EntrySearch::NotFound) step.route = Route::Other;
    }
}
