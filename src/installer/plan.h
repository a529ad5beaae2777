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

std::vector<PlannedFile> planFiles(Runner& tools, const std::vector<FileArgument>& files);
