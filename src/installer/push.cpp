#include "push.h"

#include "counters.h"
#include "platform/platform.h"
#include "tools/adb.h"

std::string fileNameOf(const std::string& path, char separator) {
    size_t last = path.rfind(separator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

bool adb_push_file_to_sdcard(const std::string& path) {
    std::string command = sdcardPushCommand(path, fileNameOf(path, platform::pathSeparator()));
    platform::print("Pushing File to /SDcard:" + path + ".\n");
    int status = platform::run(command);
    ++fileCount;
    return status == 0;
}
