/*
 * Console steps around the tools: it checks that adb and fastboot can be found and shows their
 * versions, hands over an interactive shell, and waits for a key before exit.
 */
#include "shell.h"

#include <cstdlib>
#include <cstdio>
#include <string>

#include "adb.h"
#include "platform/platform.h"

namespace {

void requireTool(const char* name) {
    // Any nonzero status from the lookup ends the process with status 1 after a key.
    if (platform::run(platform::lookup(name)) == 0) return;
    platform::print(std::string(name) + " not installed\n");
    pause();
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

void pause() {
    platform::print("\nPress any key to exit...");
    platform::readKey();
}

void checkVersions() {
    requireTool("adb");
    requireTool("fastboot");
    platform::print("ADB Version:\n");
    platform::run(adbVersionCommand());
    platform::print("\nFastboot Version:\n");
    platform::run(fastbootVersionCommand());
}

void openShell() {
    platform::print("\n");
    platform::run(platform::interactiveShell());
}
