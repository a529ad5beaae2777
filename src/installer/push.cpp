#include "push.h"

#include "platform/platform.h"

std::string fileNameOf(const std::string& path, char separator) {
    size_t last = path.rfind(separator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool adb_push_file_to_sdcard(DeviceRun& run, const FileArgument& file, const std::string& folder) {
    std::string command =
        sdcardPushCommand(run.target, file.path, fileNameOf(file.path, platform::pathSeparator()), folder);
    if (folder == "/sdcard/") {
        say(run, "Pushing File to /SDcard:" + file.shown + ".\n");
    } else {
        say(run, "Pushing File to " + folder + ": " + file.shown + "\n");
        // adb makes missing folders on most phones, but not on every one.
        runTool(run, makeFolderCommand(run.target, folder));
    }
    int status = runTool(run, command);
    ++run.counters.fileCount;
    return status == 0;
}
