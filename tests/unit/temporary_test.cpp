// The private folders for temporary files, on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// Every bundle makes one, and a batch of hundreds of bundles across devices
// makes hundreds in a run: each folder removed makes room for the next.
TEST(TemporaryFolder, IsGivenBackWhenRemovedSoARunMakesAnyNumber) {
    for (int i = 1; i <= 300; ++i) {
        Result<std::string> made = platform::makeTemporaryFolder();
        ASSERT_FALSE(made.failure) << "folder " << i << ": " << *made.failure;
        std::string file = platform::temporaryFile(made.value, 0, ".apk");
        ASSERT_FALSE(platform::writeFile(file, "apk")) << file;
        platform::removeTemporaryFolder(made.value);
        ASSERT_FALSE(platform::exists(made.value)) << "folder " << i << ": " << made.value;
    }
}

// Each device at work holds one, and --jobs lets hundreds work at once.
TEST(TemporaryFolder, HundredsAreHeldAtOnce) {
    std::vector<std::string> held;
    for (int i = 1; i <= 300; ++i) {
        Result<std::string> made = platform::makeTemporaryFolder();
        if (made.failure) {
            ADD_FAILURE() << "folder " << i << ": " << *made.failure;
            break;
        }
        held.push_back(made.value);
    }
    for (const std::string& folder : held) {
        platform::removeTemporaryFolder(folder);
        EXPECT_FALSE(platform::exists(folder)) << folder;
    }
}

}  // namespace
