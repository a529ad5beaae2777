/*
 * Finds the tools folder beside the executable, makes it the working directory with its tools
 * searched first, and builds the window title from the identity constants.
 */
#include "startup.h"

#include "identity.h"
#include "platform/platform.h"

// Cuts at the last separator: "/opt/v/vantrel" gives "/opt/v/bin"; a path without one gives
// "vantrel/bin".
std::string toolsFolderOf(const std::string& exePath, char separator) {
    std::string folder = exePath;
    size_t last = folder.rfind(separator);
    if (last != std::string::npos) folder.erase(last);
    return folder + separator + "bin";
}

Failure changeToProgramDirectory() {
    std::string path = platform::ownPath();
    if (path.empty()) return "Failed to get program path.";
    std::string folder = toolsFolderOf(path, platform::pathSeparator());
    // The tools folder is put first only after the change of directory has succeeded.
    if (!platform::changeDirectory(folder)) return "Failed to change working directory.";
    platform::putToolsFolderFirst(folder);
    return {};
}

std::string titleText() {
    // Full-width parentheses and an em dash.
    return std::string("Vantrel v") + kVersion + "\xEF\xBC\x88" + kBuildDate + "\xEF\xBC\x89 \xE2\x80\x94 " + kHomePage;
}
