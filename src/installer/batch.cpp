#include "batch.h"

#include "classify.h"
#include "counters.h"
#include "launcher/identity.h"
#include "module.h"
#include "platform/platform.h"
#include "push.h"
#include "root_managers.h"
#include "tools/adb.h"
#include "tools/shell.h"

int apkCount = 0;
int zipCount = 0;
int fileCount = 0;

namespace {

bool installApk(const std::string& path) {
    platform::print("Installing APK: " + path + "\n");
    ++apkCount;
    return platform::run(apkCommand(path)) == 0;
}

bool installModule(const std::string& path) {
    platform::print("Pushing ZIP: " + path + "\n");
    platform::run(stagingRemovalCommand());
    if (platform::run(stagingPushCommand(path)) != 0) {
        // Whatever lies at the staging path now is not this archive.
        platform::print("Failed to copy the module archive to the device.\n");
        adb_push_file_to_sdcard(path);
        return false;
    }
    const RootManager* manager = answeringManager();
    if (!manager) {
        platform::print("Magisk, APatch and KernelSU are not installed on the device.\n");
        return adb_push_file_to_sdcard(path);
    }
    int status = platform::run(installCommand(manager->install));
    ++zipCount;
    return status == 0;
}

bool install(const std::string& path) {
    Route route = routeOf(path);
    if (route == Route::Skip) return true;
    if (!platform::passesUnchanged(path)) {
        // The interpreter would change it: whatever ran would act on another file.
        platform::print("Cannot pass this file name safely to the command interpreter: " + path + "\n");
        return false;
    }
    if (route == Route::Apk) return installApk(path);
    if (route == Route::Zip && check_zip_contains_file(path, "module.prop")) return installModule(path);
    return adb_push_file_to_sdcard(path);
}

}  // namespace

int installFiles(const std::vector<std::string>& files) {
    platform::print(std::string("Installing files \xE2\x80\x94 ") + kHomePage + "\n\n");
    std::vector<const std::string*> failed;
    for (const std::string& path : files) {
        if (!install(path)) failed.push_back(&path);
    }
    std::string summary = "\nInstalled APKs: " + std::to_string(apkCount) +
                          "\nInstalled ZIPs: " + std::to_string(zipCount) +
                          "\nPushed Files: " + std::to_string(fileCount) + "\n";
    if (!failed.empty()) {
        summary += "Failed: " + std::to_string(failed.size()) + "\n";
        for (const std::string* path : failed) summary += "  " + *path + "\n";
    }
    platform::print(summary);
    pause();
    return failed.empty() ? 0 : 2;
}
