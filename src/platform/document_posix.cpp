// A document rewritten whole as work goes on: each version goes to a new
// name and then over the kept one, so the kept one is always whole; an
// ending signal waits for a version being written (a step begun) and only
// renames.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "ending_posix.h"
#include "platform.h"

namespace platform {

namespace {

// Set before the document is kept, and left as they are while it is: the
// handler reads them without a lock.
std::string finalPath, keptPath, newPath;
std::atomic<bool> kept{false};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

void keepDocument(const std::string& path) {
    kept.store(false);
    finalPath = path;
    keptPath = path + kDocumentPart;
    newPath = path + kDocumentNew;
    kept.store(true);
}

Failure rewriteDocument(std::string_view bytes) {
    posix::StepBegun begun;
    if (!kept.load()) return {};
    int fd = open(newPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool whole = fd >= 0 && writeAll(fd, bytes);
    if (fd >= 0 && close(fd) != 0) whole = false;
    if (whole && std::rename(newPath.c_str(), keptPath.c_str()) == 0) return {};
    unlink(newPath.c_str());
    return "Could not write " + newPath + ".";
}

Failure finishDocument() {
    posix::StepBegun begun;
    if (!kept.exchange(false)) return {};
    if (std::rename(keptPath.c_str(), finalPath.c_str()) == 0) return {};
    unlink(keptPath.c_str());
    return "Could not write " + finalPath + ".";
}

void posix::finishDocumentNow() {
    if (!kept.exchange(false)) return;
    unlink(newPath.c_str());
    rename(keptPath.c_str(), finalPath.c_str());
}

}  // namespace platform
