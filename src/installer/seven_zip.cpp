/*
 * Builds the missing-7za message; an atomic exchange adds the placement hint once per process.
 */
#include "seven_zip.h"

#include <atomic>

namespace {

std::atomic<bool> toldWhereToPutIt{false};

}  // namespace

std::string sevenZipMissing(const std::string& cannot) {
    bool first = !toldWhereToPutIt.exchange(true);
    return cannot + ": 7za was not found." + (first ? " Put 7za (7za.exe on Windows) in the tools folder." : "");
}
