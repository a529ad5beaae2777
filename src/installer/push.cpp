#include "push.h"

#include "platform/platform.h"
#include "util/text.h"

bool pushFile(DeviceRun& run, const FileArgument& file, const std::string& folder) {
    std::string name = fileNameOf(file.path, std::string(1, platform::pathSeparator()));
    if (folder == "/sdcard/") {
        run.tools.say("Pushing File to /SDcard:" + file.shown + ".\n");
    } else {
        run.tools.say("Pushing File to " + folder + ": " + file.shown + "\n");
        // adb makes missing folders on most phones, but not on every one.
        run.tools.run(makeFolderCommand(run.target, folder));
    }
    int status = run.tools.run(sdcardPushCommand(run.target, file.path, name, folder));
    ++run.counters.fileCount;
    return status == 0;
}
