// The batch's files, each classified once for every device: the route it
// takes, what 7-Zip's listing told of a ZIP.
#pragma once

#include <vector>

#include "classify.h"
#include "file_argument.h"
#include "module.h"
#include "tools/runner.h"

struct PlannedFile {
    const FileArgument* file;
    // By the name as typed: a full path adds folder names, whose dots are no
    // extension. A folder, and a ZIP whose listing shows no module, are
    // copied as any other file (Other); a ZIP stays Zip when it holds a
    // module or 7za could not tell.
    Route route;
    EntrySearch listed = EntrySearch::NotFound;
};

// Each file's route by its name, a folder copied whole; no tool runs, and
// a ZIP's listing is not read yet.
std::vector<PlannedFile> routeFiles(const std::vector<FileArgument>& files);
// Each ZIP of the plan as 7-Zip lists it: one that shows no module is
// copied as any other file.
void listModules(Runner& tools, std::vector<PlannedFile>& plan);
