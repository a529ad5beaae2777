#include "seven_zip.h"

#include <atomic>

namespace {

std::atomic<bool> toldWhereToPutIt{false};

}  // namespace

void saySevenZipMissing(DeviceRun& run, const std::string& cannot) {
    bool first = !toldWhereToPutIt.exchange(true);
    say(run, cannot + ": 7za was not found." + (first ? " Put 7za (7za.exe on Windows) in the tools folder." : "") +
                 "\n");
}
