#include "push.h"

#include "platform/platform.h"

std::string fileNameOf(const std::string& path, char separator) {
    size_t last = path.rfind(separator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool adb_push_file_to_sdcard(DeviceRun& run, const std::string& path, const std::string& folder) {
    std::string command = sdcardPushCommand(run.target, path, fileNameOf(path, platform::pathSeparator()), folder);
    if (folder == "/sdcard/") {
        say(run, "Pushing File to /SDcard:" + path + ".\n");
    } else {
        say(run, "Pushing File to " + folder + ": " + path + "\n");
        // adb makes missing folders on most phones, but not on every one.
        runTool(run, makeFolderCommand(run.target, folder));
    }
    int status = runTool(run, command);
    ++run.counters.fileCount;
    return status == 0;
}
