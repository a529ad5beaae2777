#include "apk.h"

bool installApk(DeviceRun& run, const std::string& path, const InstallOptions& options) {
    run.tools.say("Installing APK: " + path + "\n");
    ++run.counters.apkCount;
    return run.tools.run(apkCommand(run.target, path, options)) == 0;
}
