// Private folders for temporary files, and their removal from a signal
// handler: every path it needs is written down beforehand, in memory that is
// never freed, since a handler may neither allocate nor lock.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "ending_posix.h"
#include "platform.h"

namespace platform {

namespace {

// In use at once: one per device at work, and --jobs lets up to 9 999 work.
// Records never taken stay untouched zero pages.
constexpr size_t kFolders = 10000;
constexpr size_t kPathRoom = 1024;
constexpr size_t kKinds = 4;       // extensions per folder
constexpr size_t kExtensionRoom = 8;

struct FolderRecord {
    std::atomic<bool> inUse{false};
    char path[kPathRoom] = {};
    struct Kind {
        char extension[kExtensionRoom] = {};
        std::atomic<size_t> count{0};  // files 0 .. count-1 may exist
    } kinds[kKinds];
};

FolderRecord records[kFolders];
std::mutex recordsLock;  // taking and giving back records, never in a handler

FolderRecord* recordOf(const std::string& folder) {
    for (FolderRecord& record : records) {
        if (record.inUse.load() && folder == record.path) return &record;
    }
    return nullptr;
}

// "<number><extension>" after "folder/", into out, without allocating.
void filePath(const char* folder, size_t number, const char* extension, char* out) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    size_t at = std::strlen(folder);
    std::memcpy(out, folder, at);
    out[at++] = '/';
    while (count > 0) out[at++] = digits[--count];
    std::strcpy(out + at, extension);
}

// The folder named by the first of the variables that the C++ library asks
// too, else /tmp; why when there is none.
Result<std::string> temporaryBase() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        struct stat info;
        if (stat(value, &info) != 0 || !S_ISDIR(info.st_mode))
            return {{}, "The folder for temporary files does not exist: " + std::string(name) + "=" + value +
                            ". Make it, or set " + name + " to a folder that exists."};
        return {value};
    }
    return {"/tmp"};
}

}  // namespace

Result<std::string> makeTemporaryFolder() {
    Result<std::string> base = temporaryBase();
    if (base.failure) return base;
    std::string folder = base.value + (base.value.back() == '/' ? "" : "/") + "vantrel-XXXXXX";
    if (folder.size() >= kPathRoom)
        return {{}, "The path of the folder for temporary files is too long: " + base.value + "."};
    handleInterruptions();
    posix::StepBegun step;  // none is left unknown
    std::lock_guard<std::mutex> hold(recordsLock);
    FolderRecord* unused = nullptr;
    for (FolderRecord& record : records) {
        if (record.inUse.load()) continue;
        unused = &record;
        break;
    }
    if (!unused) return {{}, "Too many temporary folders are in use at once."};
    if (!mkdtemp(folder.data()))
        return {{}, "Could not make a temporary folder in " + base.value + ": " + std::strerror(errno) + "."};
    std::strcpy(unused->path, folder.c_str());
    for (auto& kind : unused->kinds) {
        kind.count.store(0);
        kind.extension[0] = '\0';
    }
    unused->inUse.store(true);
    return {folder};
}

std::string temporaryFile(const std::string& folder, size_t number, const std::string& extension) {
    std::string path = folder + "/" + std::to_string(number) + extension;
    std::lock_guard<std::mutex> hold(recordsLock);
    FolderRecord* record = recordOf(folder);
    if (!record || extension.size() >= kExtensionRoom) return path;
    for (auto& kind : record->kinds) {
        bool unused = kind.count.load() == 0;
        if (!unused && extension != kind.extension) continue;
        // The extension first: the handler reads it only once the count is set.
        if (unused) std::strcpy(kind.extension, extension.c_str());
        if (kind.count.load() <= number) kind.count.store(number + 1);
        break;
    }
    return path;
}

void removeTemporaryFolder(const std::string& folder) {
    removeFolder(folder);
    std::lock_guard<std::mutex> hold(recordsLock);
    if (FolderRecord* record = recordOf(folder)) record->inUse.store(false);
}

namespace posix {

void removeTemporaryFilesNow() {
    char path[kPathRoom + 32];
    for (FolderRecord& record : records) {
        if (!record.inUse.load()) continue;
        for (const auto& kind : record.kinds) {
            size_t count = kind.count.load();
            for (size_t number = 0; number < count; ++number) {
                filePath(record.path, number, kind.extension, path);
                unlink(path);
            }
        }
        rmdir(record.path);
    }
}

}  // namespace posix

}  // namespace platform
