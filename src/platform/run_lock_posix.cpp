// Locks between the runs of one user: flock on a file of the user's own
// folder, which the system gives back when the process ends, however.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform.h"

namespace platform {

namespace {

constexpr int kRetryEvery = 200;

// Made if missing; refused unless a folder of this user's that nobody else
// may write to, since whoever can write there can hold the locks.
Failure ownFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "Could not make the folder " + folder + ": " + std::strerror(errno) + ".";
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        return "The folder " + folder + " is not one that only this user can write to, so no run waits for "
               "another there. Remove it, and the next run makes it anew.";
    return {};
}

// The user's cache folder, the same for every session of the user; without
// a home, the folder for temporary files.
Result<std::string> lockFolder() {
    std::string cache = environmentVariable("XDG_CACHE_HOME");
    std::string home = homeFolder();
    if (cache.empty() && !home.empty()) cache = home + "/.cache";
    if (!cache.empty() && mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) cache.clear();
    std::string temporary = environmentVariable("TMPDIR");
    std::string folder = !cache.empty() ? cache + "/vantrel-locks"
                                        : (temporary.empty() ? "/tmp" : temporary) + "/vantrel-locks-" +
                                              std::to_string(geteuid());
    Failure unfit = ownFolder(folder);
    if (unfit) return {{}, unfit};
    return {folder};
}

}  // namespace

Result<bool> takeRunLock(const std::string& name, RunLock& lock, const std::function<void()>& onWait,
                         int limitMilliseconds) {
    Result<std::string> folder = lockFolder();
    if (folder.failure) return {false, folder.failure};
    std::string path = folder.value + "/" + name;
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return {false, "Could not open the lock " + path + ": " + std::strerror(errno) + "."};
    for (int waited = 0;; waited += kRetryEvery) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0) {
            lock.handle = file;
            return {true};
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::string why = std::strerror(errno);
            close(file);
            return {false, "Could not lock " + path + ": " + why + "."};
        }
        if (waited >= limitMilliseconds) break;
        if (waited == 0) onWait();
        sleepMilliseconds(kRetryEvery);
    }
    close(file);
    return {false};
}

void releaseRunLock(RunLock& lock) {
    if (lock.handle < 0) return;
    close(static_cast<int>(lock.handle));  // gives back the lock
    lock.handle = -1;
}

}  // namespace platform
