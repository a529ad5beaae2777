#include "apk.h"

bool installApk(DeviceRun& run, const FileArgument& apk, const InstallOptions& options) {
    run.tools.say("Installing APK: " + apk.shown + "\n");
    ++run.counters.apkCount;
    return run.tools.run(apkCommand(run.target, apk.path, options)) == 0;
}
