#include "startup.h"

#include <cstdlib>
#include <cstdio>

#include "identity.h"
#include "platform/platform.h"

namespace {

[[noreturn]] void fail(const char* line) {
    platform::print(std::string(line) + "\n");
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

std::string toolsFolderOf(const std::string& exePath, char separator) {
    std::string folder = exePath;
    size_t last = folder.rfind(separator);
    if (last != std::string::npos) folder.erase(last);
    return folder + separator + "bin";
}

void changeToProgramDirectory() {
    std::string path;
    if (!platform::ownPath(path)) fail("Failed to get program path.");
    std::string folder = toolsFolderOf(path, platform::pathSeparator());
    if (!platform::changeDirectory(folder)) fail("Failed to change working directory.");
    platform::putToolsFolderFirst(folder);
}

std::string titleText() {
    // Full-width parentheses and an em dash.
    return std::string("Vantrel v") + kVersion + "\xEF\xBC\x88" + kBuildDate + "\xEF\xBC\x89 \xE2\x80\x94 " + kHomePage;
}
