/*
 * SystemClock reads a monotonic millisecond count from steady_clock, unaffected by changes to the
 * wall clock, and sleeps through the platform helper.
 */
#include <chrono>

#include "platform.h"

namespace platform {

int64_t SystemClock::milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SystemClock::sleep(int milliseconds) { sleepMilliseconds(milliseconds); }

}  // namespace platform
